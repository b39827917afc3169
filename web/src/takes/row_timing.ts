// A take row's timing against its line's window, in frames: how far the voice started from
// the window start and how far it ended past the window end.
import { text } from "../texts/text";

export interface RowTiming {
  off: number;
  over: number;
}

export interface TimingFacts {
  filmStart: number;
  voice: { start: number; end: number } | null;
  window: [number, number]; // seconds
  fps: number;
}

export function rowTiming({ filmStart, voice, window, fps }: TimingFacts): RowTiming | null {
  if (!voice) return null;
  return {
    off: Math.round((filmStart + voice.start - window[0]) * fps),
    over: Math.round((filmStart + voice.end - window[1]) * fps),
  };
}

// Frames with their sign in front (a plus, or a true minus): "+2 fr".
export const signedFrames = (n: number): string => `${n > 0 ? "+" : ""}${text("units.fr", { n })}`;

export interface TimingShown {
  label: string;
  tip: string | null;
  bad: boolean;
}

// The row's timing cell: "no voice", "in the window" or the signed frames; its tip names the
// start, and the overrun after it when the voice ended past the window.
export function timingShown(timing: RowTiming | null): TimingShown {
  if (!timing) return { label: text("takeList.noVoice"), tip: null, bad: false };
  const n = Math.abs(timing.off);
  const start =
    timing.off === 0 ? text("takeList.startExact") : text(timing.off > 0 ? "takeList.startLate" : "takeList.startEarly", { n });
  const label = timing.off === 0 ? text("takeList.inWindow") : signedFrames(timing.off);
  if (timing.over <= 0) return { label, tip: start, bad: false };
  return { label, tip: text("takeList.overrun", { start, n: timing.over }), bad: true };
}
