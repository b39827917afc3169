// placeholder: replaced by the implementing branch
import type { TakeRecord } from "./take_record";
export interface CompPart {
  capture: string;
  journaled: Promise<boolean>;
  at: number;
  punch: number;
  pcm: Float32Array;
  sr: number;
  take: Promise<TakeRecord>;
}
export function saveTake(_take: TakeRecord): Promise<boolean> {
  throw new Error("not built");
}
export function saveRun(_project: string, _passJournal: Promise<unknown>, _takes: TakeRecord[]): Promise<boolean> {
  throw new Error("not built");
}
export function saveComp(_comp: { project: string; line: string; usePic: boolean; parts: CompPart[] }): Promise<boolean> {
  throw new Error("not built");
}
