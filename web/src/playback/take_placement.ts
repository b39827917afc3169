// placeholder: replaced by the implementing branch
import type { SpeechSpan } from "../audio/messages";

const notBuilt = (): never => {
  throw new Error("not built");
};

export const takeFilmStart = (_file: string, _span?: SpeechSpan | null): number => notBuilt();
export const voiceGainDb = (_projectLufs: number | undefined, _takeLufs: number | null | undefined): number => notBuilt();
