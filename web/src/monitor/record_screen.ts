// The Record view's monitor screen while it is shown: the recording draws its frame, take
// tag and cue visuals on these elements.
import { shallowRef } from "vue";
import type { ScreenElements } from "./cue_visual";

export const recordScreen = shallowRef<ScreenElements | null>(null);
