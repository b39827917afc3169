// A 24-bit mono PCM WAV image of float samples, as takes and room tone are uploaded. Each
// sample follows the native writer's rule (tests/fixtures/wav24_cases.json pins both).

const headerBytes = 44;

export function buildWav(samples: Float32Array, rate: number): Uint8Array {
  const n = samples.length;
  const data = 3 * n;
  const pad = data % 2;
  const bytes = new Uint8Array(headerBytes + data + pad);
  const view = new DataView(bytes.buffer);
  const tag = (at: number, word: string) => {
    for (let i = 0; i < 4; i++) bytes[at + i] = word.charCodeAt(i);
  };
  tag(0, "RIFF");
  view.setUint32(4, 36 + data + pad, true);
  tag(8, "WAVE");
  tag(12, "fmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, rate, true);
  view.setUint32(28, rate * 3, true);
  view.setUint16(32, 3, true);
  view.setUint16(34, 24, true);
  tag(36, "data");
  view.setUint32(40, data, true);
  let at = headerBytes;
  for (let i = 0; i < n; i++) {
    const x = samples[i];
    const v = Number.isFinite(x) ? Math.min(8388607, Math.max(-8388608, Math.round(x * 8388608))) : 0;
    bytes[at++] = v & 0xff;
    bytes[at++] = (v >> 8) & 0xff;
    bytes[at++] = (v >> 16) & 0xff;
  }
  return bytes;
}
