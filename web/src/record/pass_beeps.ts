// The three count-in beeps of a pass on the film clock: 1000 Hz, 1000 Hz and 1500 Hz one beat
// apart, the actor speaking on the fourth beat.
import type { OutputBeep } from "../audio/native_output";
import type { BeepHandle, PassServices } from "./pass_services";

export interface ScheduledBeep extends BeepHandle {
  k: number;
}

const beepSeconds = 0.07;
const notYetSoundingMs = 10;
const leastLeadMs = 15;

export const beepFrequency = (k: number) => (k === 1 ? 1500 : 1000);

// The three beeps at their film times, as the native output plays them on the film's frames.
export const countInBeeps = (timing: { ws: number; beat: number }, beepDb: number): OutputBeep[] =>
  [3, 2, 1].map((k) => ({ at: timing.ws - k * timing.beat, frequency: beepFrequency(k), duration: beepSeconds, level: 10 ** (beepDb / 20) }));

// Drops the beeps not yet sounding and schedules again every beep that has none sounding,
// at the performance times `perfAt` gives their film times.
export function scheduleBeeps(
  beeps: ScheduledBeep[],
  timing: { ws: number; beat: number },
  perfAt: (t: number) => number | null,
  audio: PassServices["audio"],
  now: number,
  beepDb: number,
): ScheduledBeep[] {
  const kept: ScheduledBeep[] = [];
  for (const beep of beeps) {
    if (beep.at - now > notYetSoundingMs) beep.stop();
    else kept.push(beep);
  }
  for (const k of [3, 2, 1]) {
    if (kept.some((beep) => beep.k === k)) continue;
    const at = perfAt(timing.ws - k * timing.beat);
    if (at === null || at - now < leastLeadMs) continue;
    const handle = audio.beep(at, beepFrequency(k), beepSeconds, 10 ** (beepDb / 20));
    if (handle) kept.push({ at: handle.at, stop: () => handle.stop(), k });
  }
  return kept;
}
