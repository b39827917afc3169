// Native capture messages laid out byte for byte as the audio engine sends them.

export interface BlockSpec {
  epoch: number;
  rate?: number;
  gap?: boolean;
  f0: number;
  host?: number;
  pcm: number[][];
}

export function encodeBlock(spec: BlockSpec): ArrayBuffer {
  const frames = spec.pcm[0]?.length ?? 0;
  const buffer = new ArrayBuffer(36 + 4 * spec.pcm.length * frames);
  const view = new DataView(buffer);
  view.setUint32(0, 1, true);
  view.setUint32(4, spec.epoch, true);
  view.setUint32(8, spec.rate ?? 48000, true);
  view.setUint16(12, spec.pcm.length, true);
  view.setUint16(14, spec.gap ? 1 : 0, true);
  view.setUint32(16, frames, true);
  view.setFloat64(20, spec.f0, true);
  view.setFloat64(28, spec.host ?? 0, true);
  spec.pcm.forEach((channel, c) => channel.forEach((x, t) => view.setFloat32(36 + 4 * (c * frames + t), x, true)));
  return buffer;
}

export interface LevelsSpec {
  epoch: number;
  rate?: number;
  frames: number;
  figures: { weighted: number; squares: number; peak: number; truePeak: number }[];
}

export function encodeLevels(spec: LevelsSpec): ArrayBuffer {
  const buffer = new ArrayBuffer(20 + 24 * spec.figures.length);
  const view = new DataView(buffer);
  view.setUint32(0, 3, true);
  view.setUint32(4, spec.epoch, true);
  view.setUint32(8, spec.rate ?? 48000, true);
  view.setUint16(12, spec.figures.length, true);
  view.setUint32(16, spec.frames, true);
  spec.figures.forEach((f, c) => {
    const at = 20 + 24 * c;
    view.setFloat64(at, f.weighted, true);
    view.setFloat64(at + 8, f.squares, true);
    view.setFloat32(at + 16, f.peak, true);
    view.setFloat32(at + 20, f.truePeak, true);
  });
  return buffer;
}

export function encodeLoss(epoch: number, kind = 2): ArrayBuffer {
  const buffer = new ArrayBuffer(8);
  const view = new DataView(buffer);
  view.setUint32(0, kind, true);
  view.setUint32(4, epoch, true);
  return buffer;
}

// A recorded stream file: each message preceded by its length as a little-endian u32.
export function splitStream(bytes: Uint8Array): ArrayBuffer[] {
  const messages: ArrayBuffer[] = [];
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  for (let at = 0; at < bytes.length; ) {
    const length = view.getUint32(at, true);
    messages.push(bytes.slice(at + 4, at + 4 + length).buffer);
    at += 4 + length;
  }
  return messages;
}
