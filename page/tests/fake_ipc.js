import { vi } from "vitest";

export function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

// Puts the object the shell injects into the page. `handlers` answer commands by name; an
// unhandled command never settles. Each call records whether the card was in the document.
export function install_ipc(handlers = {}, label = "main") {
  const calls = [];
  window.__ALBUMEER_IPC__ = {
    invoke: vi.fn((cmd, args) => {
      calls.push({ cmd, args, card_shown: document.querySelector("section.update") !== null });
      const handler = handlers[cmd];
      return handler ? handler(args) : new Promise(() => {});
    }),
    metadata: { currentWindow: { label }, currentWebview: { label } },
  };
  return calls;
}

export const UPDATE = {
  version: "0.3.5",
  notes: "Faster start\nFixes",
  url: "https://downloads.lumaret.example/albumeer-0.3.5.exe",
  sha256: "ab".repeat(32),
};
