import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { LauncherApp } from "../src/LauncherApp.jsx";
import { DEFAULT_SERVER_ORIGIN, SERVER_URL_STORAGE_KEY } from "../src/server_url.js";
import { deferred, install_ipc, UPDATE } from "./fake_ipc.js";

const resolved = (value) => () => Promise.resolve(value);
const WINDOW_OK = {
  "plugin:window|center": resolved(null),
  "plugin:window|show": resolved(null),
  "plugin:window|set_focus": resolved(null),
  "plugin:window|hide": resolved(null),
};

async function settle() {
  await act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });
}

async function show_card(update = UPDATE, handlers = {}) {
  const calls = install_ipc({ check_update: resolved(update), ...WINDOW_OK, ...handlers });
  const view = render(<LauncherApp />);
  await settle();
  return { calls, view };
}

const commands = (calls) => calls.map((c) => c.cmd);

describe("page load", () => {
  it("opens the gallery, checks at once, then centres, shows and focuses in turn", async () => {
    const check = deferred();
    const center = deferred();
    const show = deferred();
    const calls = install_ipc({
      check_update: () => check.promise,
      "plugin:window|center": () => center.promise,
      "plugin:window|show": () => show.promise,
      "plugin:window|set_focus": resolved(null),
    });
    const { container } = render(<LauncherApp />);
    expect(container.innerHTML).toBe("");
    // open_gallery never settles here: check_update must not wait for it.
    expect(calls.map((c) => [c.cmd, c.args])).toEqual([
      ["open_gallery", { url: DEFAULT_SERVER_ORIGIN }],
      ["check_update", { serverUrl: DEFAULT_SERVER_ORIGIN }],
    ]);

    await act(async () => check.resolve(UPDATE));
    expect(commands(calls).slice(2)).toEqual(["plugin:window|center"]);
    await act(async () => center.resolve(null));
    expect(commands(calls).slice(2)).toEqual(["plugin:window|center", "plugin:window|show"]);
    await act(async () => show.resolve(null));
    expect(calls.slice(2)).toEqual([
      { cmd: "plugin:window|center", args: { label: "main" }, card_shown: true },
      { cmd: "plugin:window|show", args: { label: "main" }, card_shown: true },
      { cmd: "plugin:window|set_focus", args: { label: "main" }, card_shown: true },
    ]);
  });

  it.each([
    ["nothing stored", null, DEFAULT_SERVER_ORIGIN],
    ["an empty text", "", DEFAULT_SERVER_ORIGIN],
    ["an http address", "http://192.0.2.7:8080", "http://192.0.2.7:8080"],
    ["not a URL", "not a url", "not a url"],
  ])("uses the stored address (%s) for both calls", async (_, stored, expected) => {
    if (stored !== null) window.localStorage.setItem(SERVER_URL_STORAGE_KEY, stored);
    const calls = install_ipc();
    render(<LauncherApp />);
    expect(calls.map((c) => c.args)).toEqual([{ url: expected }, { serverUrl: expected }]);
    expect(window.localStorage.getItem(SERVER_URL_STORAGE_KEY)).toBe(stored);
  });

  it.each([
    ["null", resolved(null)],
    ["an error", () => Promise.reject("invalid server url")],
  ])("stays empty and hidden when check_update gives %s", async (_, check_update) => {
    const calls = install_ipc({ open_gallery: () => Promise.reject("invalid server url"), check_update });
    const { container } = render(<LauncherApp />);
    await settle();
    expect(container.innerHTML).toBe("");
    expect(commands(calls)).toEqual(["open_gallery", "check_update"]);
  });

  it("ends the window sequence at its first failure", async () => {
    const { calls } = await show_card(UPDATE, {
      "plugin:window|show": () => Promise.reject("Command plugin:window|show not allowed"),
    });
    expect(commands(calls).slice(2)).toEqual(["plugin:window|center", "plugin:window|show"]);
    expect(screen.getByText("Update available 0.3.5")).toBeTruthy();
  });

  it("ignores a reply that arrives after the app is removed", async () => {
    const check = deferred();
    const calls = install_ipc({ check_update: () => check.promise, ...WINDOW_OK });
    const { unmount } = render(<LauncherApp />);
    unmount();
    await act(async () => check.resolve(UPDATE));
    await settle();
    expect(commands(calls)).toEqual(["open_gallery", "check_update"]);
  });
});

describe("update card", () => {
  it("renders the card tree with its classes and texts", async () => {
    const { view } = await show_card();
    const main = view.container.firstChild;
    expect(main.tagName).toBe("MAIN");
    expect(main.className).toBe("screen");
    expect(view.container.children).toHaveLength(1);
    const section = main.firstChild;
    expect([section.tagName, section.className, main.children.length]).toEqual(["SECTION", "update", 1]);
    expect([...section.children].map((e) => [e.tagName, e.className, e.textContent])).toEqual([
      ["P", "update-title", "Update available 0.3.5"],
      ["P", "update-notes", "Faster start\nFixes"],
      ["DIV", "update-actions", "Update nowLater"],
    ]);
    const buttons = [...section.querySelector(".update-actions").children];
    expect(buttons.map((b) => [b.tagName, b.className, b.textContent, b.disabled])).toEqual([
      ["BUTTON", "primary", "Update now", false],
      ["BUTTON", "secondary", "Later", false],
    ]);
  });

  it.each([
    ["empty notes", ""],
    ["no notes", undefined],
    ["notes that are not text", 5],
  ])("renders no notes paragraph for %s", async (_, notes) => {
    const { view } = await show_card({ ...UPDATE, notes });
    expect(view.container.querySelector(".update-notes")).toBeNull();
    expect(view.container.querySelector("section").children).toHaveLength(2);
  });

  it("inserts values as text, never as markup", async () => {
    const { view } = await show_card({ ...UPDATE, version: "<i>1</i>", notes: "<img src=x onerror=alert(1)>" });
    expect(view.container.querySelector("img, i")).toBeNull();
    expect(view.container.querySelector(".update-notes").textContent).toBe("<img src=x onerror=alert(1)>");
    expect(view.container.querySelector(".update-title").textContent).toBe("Update available <i>1</i>");
  });

  it("shows the Chinese texts when the browser language is zh-TW", async () => {
    const language = vi.spyOn(window.navigator, "language", "get").mockReturnValue("zh-TW");
    vi.resetModules();
    const { LauncherApp: ChineseApp } = await import("../src/LauncherApp.jsx");
    language.mockRestore();
    install_ipc({ check_update: resolved(UPDATE), ...WINDOW_OK });
    const view = render(<ChineseApp />);
    await settle();
    expect([...view.container.querySelectorAll("p, button")].map((e) => e.textContent)).toEqual([
      "发现新版本 0.3.5",
      "Faster start\nFixes",
      "立即更新",
      "稍后",
    ]);
  });
});

describe("install_now", () => {
  it("sends one install while busy, with both buttons disabled", async () => {
    const install = deferred();
    const { calls } = await show_card(UPDATE, { install_update: () => install.promise });
    const primary = screen.getByText("Update now");
    fireEvent.click(primary);
    fireEvent.click(primary);
    fireEvent.click(screen.getByText("Later"));
    await settle();
    expect(primary.textContent).toBe("Downloading and installing\u2026");
    expect([primary.disabled, screen.getByText("Later").disabled]).toEqual([true, true]);
    expect(calls.filter((c) => c.cmd.startsWith("install") || c.cmd.endsWith("hide"))).toEqual([
      { cmd: "install_update", args: { url: UPDATE.url, sha256: UPDATE.sha256 }, card_shown: true },
    ]);
    // A successful install leaves the page busy until the program exits.
    await act(async () => install.resolve(null));
    expect(primary.disabled).toBe(true);
  });

  it("shows the failure line on a rejected install and clears it on the next click", async () => {
    let attempt = deferred();
    const { calls, view } = await show_card(UPDATE, { install_update: () => attempt.promise });
    fireEvent.click(screen.getByText("Update now"));
    await act(async () => attempt.reject("installer checksum mismatch"));
    const failure = view.container.querySelector("p.message.error");
    expect(failure.textContent).toBe("Update failed. Try again or download the installer manually.");
    expect(view.container.textContent).not.toContain("checksum");
    expect([...view.container.querySelector("section").children].map((e) => e.className)).toEqual([
      "update-title",
      "update-notes",
      "message error",
      "update-actions",
    ]);
    const primary = screen.getByText("Update now");
    expect(primary.disabled).toBe(false);

    attempt = deferred();
    fireEvent.click(primary);
    expect(view.container.querySelector(".message")).toBeNull();
    expect(commands(calls).filter((c) => c === "install_update")).toHaveLength(2);
  });
});

describe("dismiss_update", () => {
  it.each([
    ["resolves", resolved(null)],
    ["is rejected", () => Promise.reject("window not found")],
  ])("removes the card and hides the window when hide %s", async (_, hide) => {
    const { calls, view } = await show_card(UPDATE, { "plugin:window|hide": hide });
    fireEvent.click(screen.getByText("Later"));
    await settle();
    expect(view.container.innerHTML).toBe("");
    expect([calls.at(-1).cmd, calls.at(-1).args]).toEqual(["plugin:window|hide", { label: "main" }]);
    expect(commands(calls).filter((c) => c === "check_update")).toHaveLength(1);
  });
});
