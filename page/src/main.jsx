import { StrictMode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { LauncherApp } from "./LauncherApp.jsx";
import "./style.css";

// Rendered at once rather than on the next task: the first commit's effect opens the
// gallery, and the gallery's start waits on it.
const root = createRoot(document.getElementById("root"));
flushSync(() =>
  root.render(
    <StrictMode>
      <LauncherApp />
    </StrictMode>,
  ),
);
