import { defineConfig } from "vitest/config";

// One document, one script and one style sheet with fixed names: the host embeds the output
// keyed by path and serves it under kestrova://app/, so names must not carry hashes.
export default defineConfig({
  base: "./",
  esbuild: { jsx: "automatic", jsxImportSource: "preact" },
  build: {
    target: "es2022",
    modulePreload: false,
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    rollupOptions: {
      output: {
        entryFileNames: "assets/index.js",
        chunkFileNames: "assets/[name].js",
        assetFileNames: (info) =>
          (info.names[0] ?? "").endsWith(".css") ? "assets/index.css" : "assets/[name][extname]",
        inlineDynamicImports: true,
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    // The contrast test reads the colour tokens as text.
    css: { include: [/tokens\.css/] },
  },
});
