import { describe, expect, it } from "vitest";
import { getCurrentWindow, invoke } from "../src/api.js";
import { install_ipc } from "./fake_ipc.js";

describe("page API", () => {
  it("passes replies and plain error texts through invoke", async () => {
    const calls = install_ipc({
      ok: () => Promise.resolve({ a: 1 }),
      bad: () => Promise.reject("invalid server url"),
    });
    await expect(invoke("ok", { x: 2 })).resolves.toEqual({ a: 1 });
    await expect(invoke("bad", {})).rejects.toBe("invalid server url");
    expect(calls.map((c) => [c.cmd, c.args])).toEqual([
      ["ok", { x: 2 }],
      ["bad", {}],
    ]);
  });

  it("rejects, not throws, when the shell object is missing", async () => {
    await expect(invoke("open_gallery", { url: "x" })).rejects.toBeInstanceOf(Error);
  });

  it("sends the window commands with the current window's label", async () => {
    const calls = install_ipc(
      Object.fromEntries(
        ["center", "show", "set_focus", "hide"].map((c) => ["plugin:window|" + c, () => Promise.resolve(null)]),
      ),
      "win-7",
    );
    const current = getCurrentWindow();
    await current.center();
    await current.show();
    await current.setFocus();
    await current.hide();
    expect(calls.map((c) => [c.cmd, c.args])).toEqual([
      ["plugin:window|center", { label: "win-7" }],
      ["plugin:window|show", { label: "win-7" }],
      ["plugin:window|set_focus", { label: "win-7" }],
      ["plugin:window|hide", { label: "win-7" }],
    ]);
  });
});
