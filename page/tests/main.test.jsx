import { describe, expect, it } from "vitest";
import { install_ipc } from "./fake_ipc.js";

describe("script start", () => {
  it("renders and asks for the gallery within the script's own run", async () => {
    document.body.innerHTML = '<div id="root"></div>';
    const calls = install_ipc();
    // The module's import settles before any scheduled render task could run.
    await import("../src/main.jsx");
    // (The development build behind the tests runs a strict-mode effect twice.)
    expect(calls.slice(0, 2).map((c) => c.cmd)).toEqual(["open_gallery", "check_update"]);
  });
});
