// placeholder: replaced by the implementing branch
import { shallowRef } from "vue";
import type { LiveSegments } from "../components/timeline/types";
import type { PassTiming } from "../monitor/cue_visual";

export interface RunningPass {
  line: string;
  ws: number;
  we: number;
  keep: boolean;
  free: boolean;
  n: number;
  timing: PassTiming;
  live: () => LiveSegments | null;
}

const notBuilt = (): never => {
  throw new Error("not built");
};

export const livePass = shallowRef<RunningPass | null>(null);
export const startPass = (_rehearse?: boolean, _punch?: number): Promise<void> => notBuilt();
export const stopPass = (_save: boolean): Promise<void> => notBuilt();
export const punchIn = (): void => notBuilt();
export const rehearsalToTake = (): void => notBuilt();
export const transportAction = (): void => notBuilt();
export const cancelAction = (): void => notBuilt();
export const cycleOff = (): void => notBuilt();
export const toggleCycle = (): void => notBuilt();
export const setRecMode = (_mode: "record" | "free" | "rehearse" | "review"): void => notBuilt();
export const toggleRehearse = (): void => notBuilt();
export const toggleKeepRolling = (): void => notBuilt();
export const togglePicture = (): void => notBuilt();
export const toggleShort = (): void => notBuilt();
export const idleStatus = (): void => notBuilt();
export const finishForClose = (_ms: number): Promise<boolean> => notBuilt();
