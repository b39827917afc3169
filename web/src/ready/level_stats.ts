// The test recording's level statistics per input channel (50 ms blocks: the floor in the
// quiet windows, the voice in the speech window), whether two channels carry the same
// signal, and which channel the voice is on.
import { quietWindows, speechWindow } from "./test_plan";

export interface ChannelStats {
  floor: number; // dB
  voice: number; // dB
  active: number; // share of speech blocks 10 dB over the floor
  voiced: boolean;
  peakDb: number;
  clipped: number; // samples with magnitude ≥ clipLevel
}

export interface TestReport {
  channels: ChannelStats[];
  voiced: number[]; // loudest first
  pick: number | null;
  tested: number;
}

const blockSeconds = 0.05;
const silentDb = -120;
export const clipLevel = 0.9886;

const db = (power: number): number => (power > 0 ? Math.max(silentDb, 10 * Math.log10(power)) : silentDb);

function median(sorted: readonly number[]): number {
  if (sorted.length === 0) return silentDb;
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

// The RMS in dB of every whole block that starts within [from, to) seconds, sorted.
function blockLevels(pcm: Float32Array, rate: number, from: number, to: number): number[] {
  const size = Math.max(1, Math.round(blockSeconds * rate));
  const levels: number[] = [];
  for (let start = Math.ceil((from * rate) / size) * size; start < to * rate && start + size <= pcm.length; start += size) {
    let sq = 0;
    for (let k = start; k < start + size; k++) sq += pcm[k] * pcm[k];
    levels.push(db(sq / size));
  }
  return levels.sort((a, b) => a - b);
}

export function channelStats(pcm: Float32Array, rate: number): ChannelStats {
  const floor = Math.min(...quietWindows.map(([from, to]) => median(blockLevels(pcm, rate, from, to))));
  const speech = blockLevels(pcm, rate, speechWindow[0], speechWindow[1]);
  const voice = speech.length ? speech[Math.min(speech.length - 1, Math.floor(speech.length * 0.9))] : silentDb;
  const active = speech.length ? speech.filter((level) => level > floor + 10).length / speech.length : 0;
  let peak = 0;
  let clipped = 0;
  for (let k = 0; k < pcm.length; k++) {
    const magnitude = Math.abs(pcm[k]);
    if (magnitude > peak) peak = magnitude;
    if (magnitude >= clipLevel) clipped++;
  }
  return {
    floor,
    voice,
    active,
    voiced: voice - floor >= 10 && active >= 0.1 && voice > -65,
    peakDb: peak > 0 ? 20 * Math.log10(peak) : -Infinity,
    clipped,
  };
}

// Whether two channels carry the same signal over the speech window.
export function sameSignal(a: Float32Array, b: Float32Array, rate: number): boolean {
  const from = Math.round(speechWindow[0] * rate);
  const to = Math.min(a.length, b.length, Math.round(speechWindow[1] * rate));
  let ab = 0;
  let aa = 0;
  let bb = 0;
  for (let k = from; k < to; k++) {
    ab += a[k] * b[k];
    aa += a[k] * a[k];
    bb += b[k] * b[k];
  }
  return aa > 0 && bb > 0 && Math.abs(ab) / Math.sqrt(aa * bb) >= 0.9;
}

// The loudest voiced channel, or the lowest channel carrying its signal; none when another
// voiced channel within 6 dB carries a different one.
export function pickChannel(stats: readonly ChannelStats[], chans: readonly Float32Array[], rate: number): { voiced: number[]; pick: number | null } {
  const voiced = stats.map((_, c) => c).filter((c) => stats[c].voiced).sort((a, b) => stats[b].voice - stats[a].voice || a - b);
  if (voiced.length === 0) return { voiced, pick: null };
  const loudest = voiced[0];
  const same = voiced.filter((c) => c === loudest || sameSignal(chans[loudest], chans[c], rate));
  const rival = voiced.some((c) => !same.includes(c) && stats[loudest].voice - stats[c].voice <= 6);
  return { voiced, pick: rival ? null : Math.min(...same) };
}

export function testReport(chans: readonly Float32Array[], rate: number, tested: number): TestReport {
  const channels = chans.map((pcm) => channelStats(pcm, rate));
  return { channels, ...pickChannel(channels, chans, rate), tested };
}
