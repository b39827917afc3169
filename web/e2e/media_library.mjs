// A library with two projects holding short pictures made by ffmpeg, chosen through the
// settings file, so the media server has real files to serve: a silent one, and one whose
// sound clicks at every whole second in its left channel only.
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

export const PROJECT = "e2e-film";
export const PICTURE_SECONDS = 3;
export const CLICK_PROJECT = "e2e-clicks";
export const CLICK_SECONDS = 6;
export const CLICK_FPS = 25;

// Makes the library under `library` and points the settings in `dataFolder` at it.
export function makeMediaLibrary(library, dataFolder) {
  makeProject(library, PROJECT, "E2E film", ["-f", "lavfi", "-i", `testsrc=size=160x120:rate=25:duration=${PICTURE_SECONDS}`]);
  // A 5 ms burst of 2 kHz at every whole second, in the left channel.
  const click = "0.5*sin(2*PI*2000*t)*lt(mod(t\\,1)\\,0.005)|0";
  makeProject(library, CLICK_PROJECT, "E2E clicks", [
    "-f", "lavfi", "-i", `testsrc=size=160x120:rate=${CLICK_FPS}:duration=${CLICK_SECONDS}`,
    "-f", "lavfi", "-i", `aevalsrc=${click}:s=48000:c=stereo:d=${CLICK_SECONDS}`, "-c:a", "aac", "-b:a", "192k"]);
  mkdirSync(dataFolder, { recursive: true });
  writeFileSync(join(dataFolder, "settings.json"), JSON.stringify({ library }, null, 2) + "\n");
}

// One project folder whose picture ffmpeg makes from the given inputs.
export function makeProject(library, id, title, inputs) {
  const project = join(library, id);
  mkdirSync(project, { recursive: true });
  const record = { id, title, short: null, kind: "film",
                   created: "2025-03-01T14:22:33Z", source: null, origin: null };
  writeFileSync(join(project, "project.json"), JSON.stringify(record, null, 2) + "\n");
  execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", ...inputs,
    "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "25", "-movflags", "+faststart",
    join(project, "picture.mp4")]);
}
