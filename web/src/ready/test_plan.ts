// The ten-second sound test: where its quiet, probe and speech windows lie, and the phase
// the card shows at each share of it.

export const testSeconds = 10;
export const quietWindows: readonly [number, number][] = [
  [0.25, 2],
  [9.2, 10],
];
export const probeAt = 2.2;
export const speechWindow: [number, number] = [3, 9];
// How long past its length the test waits for samples.
export const testSlackSeconds = 3;
// What plays back of the voice: the speech window and a margin.
export const playbackWindow: [number, number] = [speechWindow[0] - 0.2, speechWindow[1] + 0.2];

export type RecordingPhase = "quiet" | "probe" | "speak" | "end";
export type TestPhase = "" | RecordingPhase | "play" | "ask" | "done";

export function phaseAt(share: number): RecordingPhase {
  const t = share * testSeconds;
  return t < 2 ? "quiet" : t < 3 ? "probe" : t < 9 ? "speak" : "end";
}

// The whole seconds left of the recording, for the countdown.
export const secondsLeft = (share: number): number => Math.max(0, Math.ceil(testSeconds * (1 - share)));
