import { useEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { getCurrentWindow, invoke } from "./api.js";
import { read_server_url } from "./server_url.js";
import { LAUNCHER_TEXTS } from "./texts.js";

// Opens the gallery, asks for an update and, when one is offered, shows the card and brings
// the window forward. Returns the clean-up that makes a late reply a no-op.
function start_launcher(show_update) {
  const url = read_server_url();
  invoke("open_gallery", { url }).catch(() => {});
  let cancelled = false;
  invoke("check_update", { serverUrl: url })
    .then(async (update) => {
      if (cancelled || !update) return;
      // The card must be in the document before the window becomes visible.
      flushSync(() => show_update(update));
      const current = getCurrentWindow();
      await current.center();
      await current.show();
      await current.setFocus();
    })
    .catch(() => {});
  return () => {
    cancelled = true;
  };
}

export function LauncherApp() {
  const [update, setUpdate] = useState(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState(null);
  const installing = useRef(false);

  useEffect(() => start_launcher(setUpdate), []);

  async function install_now() {
    if (update === null || installing.current) return;
    installing.current = true;
    setBusy(true);
    setError(null);
    try {
      await invoke("install_update", { url: update.url, sha256: update.sha256 });
    } catch {
      installing.current = false;
      setBusy(false);
      setError(LAUNCHER_TEXTS.updateFailed);
    }
  }

  async function dismiss_update() {
    setUpdate(null);
    try {
      await getCurrentWindow().hide();
    } catch {
      // The window stays visible with an empty page.
    }
  }

  if (update === null) return null;
  const notes = typeof update.notes === "string" && update.notes !== "" ? update.notes : null;
  return (
    <main className="screen">
      <section className="update">
        <p className="update-title">{LAUNCHER_TEXTS.updateTitle + " " + update.version}</p>
        {notes !== null && <p className="update-notes">{notes}</p>}
        {error !== null && <p className="message error">{error}</p>}
        <div className="update-actions">
          <button className="primary" disabled={busy} onClick={install_now}>
            {busy ? LAUNCHER_TEXTS.updating : LAUNCHER_TEXTS.updateNow}
          </button>
          <button className="secondary" disabled={busy} onClick={dismiss_update}>
            {LAUNCHER_TEXTS.later}
          </button>
        </div>
      </section>
    </main>
  );
}
