// What playback needs of the recording state machine: the idle status line and the pre-roll
// of a scene. Tests put their own in its place. The machine imports playback in turn, so the
// host reaches it only when called: a binding taken while the modules load may not exist yet.
import { idleStatus } from "../record/pass_control";
import { prerollSeconds } from "../record/pass_timing";

export interface PlaybackHost {
  idleStatus(): void;
  prerollSeconds(): number;
}

export const playbackHost: PlaybackHost = { idleStatus: () => idleStatus(), prerollSeconds: () => prerollSeconds() };
