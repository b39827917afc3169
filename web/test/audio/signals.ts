// Generated test signals.

export function sine(rate: number, seconds: number, frequency: number, peak: number): Float32Array {
  return Float32Array.from({ length: Math.round(rate * seconds) }, (_, t) => peak * Math.sin((2 * Math.PI * frequency * t) / rate));
}

// A small deterministic random source (mulberry32).
export function random(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Something with the gross shape of speech: noise through two formant resonators that drift,
// cut into syllables of 120 to 300 ms with short gaps, phrases of a few seconds with pauses
// between them, and a phrase level that wanders over `spreadDb`.
export function speechLike(rate: number, seconds: number, seed: number, levelDb: number, spreadDb: number): Float32Array {
  const next = random(seed);
  const out = new Float32Array(Math.round(rate * seconds));
  const resonators = [
    { f: 500, y1: 0, y2: 0 },
    { f: 1500, y1: 0, y2: 0 },
  ];
  let t = 0;
  while (t < out.length) {
    const phraseEnd = Math.min(out.length, t + Math.round(rate * (1.5 + 2.5 * next())));
    const gain = 10 ** ((levelDb + spreadDb * (next() - 0.5)) / 20);
    while (t < phraseEnd) {
      const syllable = Math.round(rate * (0.12 + 0.18 * next()));
      resonators[0].f = 300 + 600 * next();
      resonators[1].f = 1000 + 1800 * next();
      for (let k = 0; k < syllable && t < phraseEnd; k++, t++) {
        const envelope = Math.sin((Math.PI * k) / syllable) ** 2;
        const excitation = next() * 2 - 1;
        let sum = 0;
        for (const r of resonators) {
          const radius = 0.995;
          const y = excitation + 2 * radius * Math.cos((2 * Math.PI * r.f) / rate) * r.y1 - radius * radius * r.y2;
          r.y2 = r.y1;
          r.y1 = y;
          sum += y;
        }
        out[t] = gain * envelope * sum * 0.02;
      }
      t += Math.round(rate * 0.04 * next());
    }
    t += Math.round(rate * (0.2 + 0.8 * next()));
  }
  return out;
}
