// The transport's film-sound toggles ("No voices", "No music"): they change the preference
// only while the separated stems are ready; otherwise a click opens the bed controls.
import type { TextKey } from "../../texts/text";

export type Separation = "none" | "stale" | "ready";
export type FilmSoundToggle = "noVoices" | "noMusic";

export function filmSoundTip(toggle: FilmSoundToggle, separation: Separation, on: boolean): TextKey {
  if (separation === "ready") return `transport.${toggle}${on ? "On" : "Off"}`;
  return `transport.${toggle}${separation === "stale" ? "Stale" : "Need"}`;
}

export interface FilmSoundActions {
  separation: () => Separation;
  flip: (toggle: FilmSoundToggle) => void;
  openBedControls: () => void;
}

export function clickFilmSound(toggle: FilmSoundToggle, actions: FilmSoundActions): void {
  if (actions.separation() === "ready") actions.flip(toggle);
  else actions.openBedControls();
}
