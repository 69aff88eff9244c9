// The page API over the object that the shell injects before any page script runs:
//
//   window.__ALBUMEER_IPC__ = {
//     invoke(cmd, args) => Promise,   // resolves with the reply's JSON value, rejects with
//                                     // the plain error text (a string)
//     metadata: { currentWindow: { label }, currentWebview: { label } },
//   }

function ipc() {
  const bridge = window.__ALBUMEER_IPC__;
  if (!bridge) throw new Error("page API not available");
  return bridge;
}

export function invoke(command, args = {}) {
  try {
    return Promise.resolve(ipc().invoke(command, args));
  } catch (error) {
    return Promise.reject(error);
  }
}

function window_command(name) {
  return function () {
    return invoke("plugin:window|" + name, { label: this.label });
  };
}

export function getCurrentWindow() {
  return {
    label: ipc().metadata.currentWindow.label,
    center: window_command("center"),
    show: window_command("show"),
    setFocus: window_command("set_focus"),
    hide: window_command("hide"),
  };
}
