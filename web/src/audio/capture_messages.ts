// The native capture channel's messages: a block of planar 32-bit float samples with its
// frame position and host time, the levels of 100 ms of every channel, or the loss of the
// stream. Little-endian throughout.
import type { BlockFigures } from "./messages";

export interface NativeBlock {
  kind: "block";
  epoch: number;
  rate: number;
  gap: boolean;
  f0: number;
  host: number;  // ms on the audio clock
  pcm: Float32Array[];  // views into the message, one per channel
}

export interface NativeLoss {
  kind: "lost";
  epoch: number;
}

// Sent whether or not the page takes the samples.
export interface NativeLevels {
  kind: "levels";
  epoch: number;
  rate: number;
  figures: BlockFigures[];  // one per channel
}

export type CaptureMessage = NativeBlock | NativeLoss | NativeLevels;

const blockHeaderBytes = 36;
const levelsHeaderBytes = 20;
const levelsChannelBytes = 24;

function parseLevels(view: DataView, epoch: number): NativeLevels {
  const frames = view.getUint32(16, true);
  const figures: BlockFigures[] = [];
  for (let c = 0, at = levelsHeaderBytes; c < view.getUint16(12, true); c++, at += levelsChannelBytes) {
    figures.push({
      frames,
      weighted: view.getFloat64(at, true),
      squares: view.getFloat64(at + 8, true),
      peak: view.getFloat32(at + 16, true),
      truePeak: view.getFloat32(at + 20, true),
    });
  }
  return { kind: "levels", epoch, rate: view.getUint32(8, true), figures };
}

export function parseCaptureMessage(message: ArrayBuffer): CaptureMessage {
  const view = new DataView(message);
  const kind = view.getUint32(0, true);
  const epoch = view.getUint32(4, true);
  if (kind === 2) return { kind: "lost", epoch };
  if (kind === 3) return parseLevels(view, epoch);
  if (kind !== 1) throw new Error(`unknown capture message ${kind}`);
  const channels = view.getUint16(12, true);
  const frames = view.getUint32(16, true);
  const pcm: Float32Array[] = [];
  for (let c = 0; c < channels; c++) pcm.push(new Float32Array(message, blockHeaderBytes + 4 * c * frames, frames));
  return {
    kind: "block",
    epoch,
    rate: view.getUint32(8, true),
    gap: view.getUint16(14, true) !== 0,
    f0: view.getFloat64(20, true),
    host: view.getFloat64(28, true),
    pcm,
  };
}
