// The native capture channel's messages: a block of planar 32-bit float samples with its
// frame position and host time, or the loss of the stream. Little-endian throughout.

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

export type CaptureMessage = NativeBlock | NativeLoss;

const blockHeaderBytes = 36;

export function parseCaptureMessage(message: ArrayBuffer): CaptureMessage {
  const view = new DataView(message);
  const kind = view.getUint32(0, true);
  const epoch = view.getUint32(4, true);
  if (kind === 2) return { kind: "lost", epoch };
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
