// Shared by the test pages that probe what a remote page can reach.
const PENDING = "__pending__";

// A promise's outcome as data, or PENDING once `ms` have passed without one.
const settle = (promise, ms) => Promise.race([
  // undefined is no answer: what the raw channel gets for a call released unanswered.
  Promise.resolve(promise).then((v) => (v === undefined ? { none: true } : { ok: v }),
                                (e) => ({ err: typeof e === "string" ? e : String(e && e.message !== undefined ? e.message : e) })),
  new Promise((resolve) => setTimeout(() => resolve({ err: PENDING }), ms)),
]);

// Appends the element that `make` builds and tells whether it loaded.
const loads = (make) => new Promise((resolve) => {
  const el = make();
  el.onload = () => resolve("loaded");
  el.onerror = () => resolve("error");
  document.body.appendChild(el);
  setTimeout(() => resolve(PENDING), 3000);
});
