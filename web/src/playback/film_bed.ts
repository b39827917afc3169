// placeholder: replaced by the implementing branch
import { ref } from "vue";
import type { Clip } from "../audio/clip_player";

export const separationState = ref<"none" | "stale" | "ready">("none");
export const refreshSeparation = (): Promise<void> => {
  throw new Error("not built");
};
export const filmSoundReplaced = (): boolean => {
  throw new Error("not built");
};
export const bedClips = (_project: string, _from: number, _to: number): Clip[] => {
  throw new Error("not built");
};
