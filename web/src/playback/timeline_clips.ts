// placeholder: replaced by the implementing branch
import { reactive } from "vue";
import type { Clip } from "../audio/clip_player";

export interface TimelineClip extends Clip {
  kind: "cue" | "take" | "ai";
  url: string;
}

export const timelineClips = reactive(new Map<string, TimelineClip>());
export const refreshTimelineClips = (): void => {
  throw new Error("not built");
};
export const guideClips = (_lineId: string, _range: [number, number]): Promise<Clip[]> => {
  throw new Error("not built");
};
