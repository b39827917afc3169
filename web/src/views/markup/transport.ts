// The Spotting view's picture transport: play and pause, seeks clamped to the film, frame
// steps, and the picture brought to a line.
import { audio, pictureEngine } from "../../audio/engine";
import { pageClock } from "../../audio/clock";
import { seekPicture } from "../../audio/picture";
import { setStatus } from "../../state/app_state";
import type { OpenProject } from "../../state/project/open_project";
import type { ScriptLine } from "../../model/script_model";
import { prefs } from "../../state/prefs";
import { spotting } from "./spotting_state";

const picture = () => pictureEngine().element;

// The film's length in frames: the project's count, else the picture's duration.
export function filmFrames(project: OpenProject): number {
  if (project.frames > 0) return project.frames;
  const duration = picture().duration;
  return Number.isFinite(duration) ? Math.round(duration * project.fps) : 0;
}

export const filmSeconds = (project: OpenProject) => filmFrames(project) / project.fps;
export const pictureTime = () => picture().currentTime;

export function currentFrame(project: OpenProject): number {
  return Math.min(Math.max(0, Math.round(pictureTime() * project.fps)), filmFrames(project));
}

export function pausePicture(): void {
  picture().pause();
  spotting.playing = false;
}

export function seekFilm(project: OpenProject, t: number): void {
  const last = Math.max(0, filmSeconds(project) - 1 / project.fps);
  seekPicture(picture(), Math.min(Math.max(0, t), last), pageClock).catch(() => {});
}

// Pauses and moves by whole frames, landing just inside the frame.
export function stepFrames(project: OpenProject, frames: number): void {
  pausePicture();
  const frame = Math.min(Math.max(0, currentFrame(project) + frames), Math.max(0, filmFrames(project) - 1));
  seekFilm(project, frame / project.fps + 0.0001);
}

export async function playPause(project: OpenProject): Promise<void> {
  const element = picture();
  if (!element.paused) return pausePicture();
  await audio.ensureContext().catch(() => {});
  if (audio.silenced) {
    setStatus("err", audio.silenced);
    return;
  }
  element.volume = prefs.fBed;
  if (element.currentTime >= filmSeconds(project) - 0.05) element.currentTime = 0;
  spotting.playing = true;
  element.addEventListener("pause", () => (spotting.playing = false), { once: true });
  await element.play().catch(() => (spotting.playing = false));
}

// Selecting a line brings the picture half a second before its window.
export function cueLine(project: OpenProject, line: ScriptLine): void {
  seekFilm(project, Math.max(0, line.window[0] / project.fps - 0.5));
}
