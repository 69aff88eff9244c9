import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";

// The gallery origin is a CMake cache variable; the CMake build passes it in, and a build by
// hand reads the same default from the top-level CMakeLists.txt.
function default_server_origin() {
  const given = process.env.ALBUMEER_DEFAULT_SERVER_ORIGIN;
  if (given) return given;
  const cmake = readFileSync(fileURLToPath(new URL("../CMakeLists.txt", import.meta.url)), "utf8");
  const found = /set\(DEFAULT_SERVER_ORIGIN\s+"([^"]*)"/.exec(cmake);
  if (!found) throw new Error("DEFAULT_SERVER_ORIGIN not found in CMakeLists.txt");
  return found[1];
}

// The asset table and index.html must agree on these names, so they are fixed, not hashed.
const SCRIPT_FILE = "assets/index-BuxHl4Ui.js";
const STYLE_FILE = "assets/index-gCbHpFBT.css";

export default defineConfig({
  base: "./",
  define: {
    __DEFAULT_SERVER_ORIGIN__: JSON.stringify(default_server_origin()),
  },
  build: {
    outDir: process.env.ALBUMEER_PAGE_OUT_DIR || "dist",
    emptyOutDir: true,
    cssMinify: false,
    rolldownOptions: {
      output: {
        entryFileNames: SCRIPT_FILE,
        chunkFileNames: "assets/[name].js",
        assetFileNames: (asset) =>
          asset.names.some((name) => name.endsWith(".css")) ? STYLE_FILE : "assets/[name][extname]",
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["tests/**/*.test.{js,jsx}"],
    setupFiles: ["tests/setup.js"],
  },
});
