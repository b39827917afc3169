// A library with one project holding a short picture made by ffmpeg, chosen through the
// settings file, so the media server has a real file to serve.
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

export const PROJECT = "e2e-film";
export const PICTURE_SECONDS = 3;

// Makes the library under `library` and points the settings in `dataFolder` at it.
export function makeMediaLibrary(library, dataFolder) {
  const project = join(library, PROJECT);
  mkdirSync(project, { recursive: true });
  const record = { id: PROJECT, title: "E2E film", short: null, kind: "film",
                   created: "2025-03-01T14:22:33Z", source: null, origin: null };
  writeFileSync(join(project, "project.json"), JSON.stringify(record, null, 2) + "\n");
  execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y",
    "-f", "lavfi", "-i", `testsrc=size=160x120:rate=25:duration=${PICTURE_SECONDS}`,
    "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "25", "-movflags", "+faststart",
    join(project, "picture.mp4")]);
  mkdirSync(dataFolder, { recursive: true });
  writeFileSync(join(dataFolder, "settings.json"), JSON.stringify({ library }, null, 2) + "\n");
}
