export const SERVER_URL_STORAGE_KEY = "lumaret.serverUrl";
export const DEFAULT_SERVER_ORIGIN = __DEFAULT_SERVER_ORIGIN__;

// The stored gallery address, or the default when none or an empty one is stored.
export function read_server_url() {
  let stored = null;
  try {
    stored = window.localStorage.getItem(SERVER_URL_STORAGE_KEY);
  } catch {
    stored = null;
  }
  return stored ? stored : DEFAULT_SERVER_ORIGIN;
}
