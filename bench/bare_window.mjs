// What the studio's benchmarks set against it: a bare WebKitGTK window (the engine's own
// small browser) on a static page, each program on a fresh profile (its own home with its
// data, cache and runtime folders).
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

export const bareWindow = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

export function freshHome(prefix) {
  const home = mkdtempSync(join(tmpdir(), prefix));
  mkdirSync(join(home, "run"), { mode: 0o700 });
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, "data"), XDG_RUNTIME_DIR: join(home, "run"), XDG_CACHE_HOME: join(home, "cache"), NO_AT_BRIDGE: "1", LANGUAGE: "en_US", LANG: "en_US.UTF-8" };
  return { home, env };
}

// The static page's address, written into `home`.
export function staticPage(home) {
  const page = join(home, "page.html");
  writeFileSync(page, "<!doctype html><html><body style=\"background:#121110;color:#eee\"><h1>Static page</h1></body></html>\n");
  return pathToFileURL(page).href;
}
