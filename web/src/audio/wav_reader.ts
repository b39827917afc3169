// Reads the studio's own WAV files in the page: mono PCM, plain or in the extensible
// wrapper, 16 or 24 bit, at the rates the studio records. It walks chunks the way the native
// reader does (an odd chunk is followed by a pad byte) and refuses what that reader refuses,
// with the same detail; the web view's decoder is not trusted with either rule.

export interface WavSamples {
  rate: number;
  samples: Float32Array<ArrayBuffer>;
}

export class WavError extends Error {
  constructor(readonly detail: string) {
    super(`wav.corrupt: ${detail}`);
  }
}

const supportedRates = [8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 176400, 192000];
// A take can hold metadata chunks, but never so many that the audio lies further out.
const maxChunks = 16;
const tagPcm = 1;
const tagExtensible = 0xfffe;
const pcmSubFormat = [0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71];
const needsPcm = "needs PCM, mono, 16 or 24 bit, 8-192 kHz";

interface Format {
  rate: number;
  blockAlign: number;
}

function tagAt(bytes: Uint8Array, at: number, tag: string): boolean {
  for (let i = 0; i < 4; i++) if (bytes[at + i] !== tag.charCodeAt(i)) return false;
  return true;
}

function checkFmt(view: DataView, body: number, size: number): Format {
  if (size < 16) throw new WavError("short fmt chunk");
  const tag = view.getUint16(body, true);
  const channels = view.getUint16(body + 2, true);
  const rate = view.getUint32(body + 4, true);
  const byteRate = view.getUint32(body + 8, true);
  const blockAlign = view.getUint16(body + 12, true);
  const bits = view.getUint16(body + 14, true);
  if (tag === tagExtensible) {
    // Valid bits and channel mask are not looked at.
    const sub = (i: number) => view.getUint8(body + 24 + i);
    if (size < 40 || view.getUint16(body + 16, true) < 22 || pcmSubFormat.some((b, i) => sub(i) !== b)) {
      throw new WavError(needsPcm);
    }
  } else if (tag !== tagPcm) {
    throw new WavError(needsPcm);
  }
  if (channels !== 1 || (bits !== 16 && bits !== 24) || !supportedRates.includes(rate)) throw new WavError(needsPcm);
  if (blockAlign !== bits / 8 || byteRate !== rate * blockAlign) throw new WavError("block size differs from the format");
  return { rate, blockAlign };
}

function samplesOf(bytes: Uint8Array, start: number, size: number, blockAlign: number): Float32Array<ArrayBuffer> {
  const out = new Float32Array(size / blockAlign);
  let at = start;
  if (blockAlign === 2) {
    for (let i = 0; i < out.length; i++, at += 2) out[i] = (((bytes[at] | (bytes[at + 1] << 8)) << 16) >> 16) / 32768;
  } else {
    for (let i = 0; i < out.length; i++, at += 3) {
      out[i] = (((bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16)) << 8) >> 8) / 8388608;
    }
  }
  return out;
}

// The rate and samples (full scale 1.0) of a whole WAV image; throws WavError otherwise.
export function readWav(image: ArrayBuffer | Uint8Array): WavSamples {
  const bytes = image instanceof Uint8Array ? image : new Uint8Array(image);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const n = bytes.length;
  if (n < 12 || !tagAt(bytes, 0, "RIFF") || !tagAt(bytes, 8, "WAVE")) throw new WavError("not a WAV");
  if (view.getUint32(4, true) + 8 !== n) throw new WavError("the file's length differs from its header");
  let format: Format | null = null;
  let at = 12;
  for (let looked = 0; looked < maxChunks && at + 8 <= n; looked++) {
    const size = view.getUint32(at + 4, true);
    const body = at + 8;
    if (size > n - body) throw new WavError("a chunk runs past the end of the file");
    if (tagAt(bytes, at, "fmt ")) {
      format = checkFmt(view, body, size);
    } else if (tagAt(bytes, at, "data")) {
      if (!format) throw new WavError("data before the format chunk");
      if (size === 0 || size % format.blockAlign !== 0) throw new WavError("incomplete data");
      return { rate: format.rate, samples: samplesOf(bytes, body, size, format.blockAlign) };
    }
    at = body + size + (size & 1);
  }
  throw new WavError("no data chunk");
}
