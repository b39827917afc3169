// The film's reference track as a guide voice: up to 600 s per request, cached by project and
// range, the most recently used kept while the cached stretches total at most 600 s.
import type { Clip } from "../audio/clip_player";
import { api } from "../bridge/api";
import { playbackServices as services, whenProjectCloses } from "./services";

export const referenceLimitSeconds = 600;
const referenceRate = 48000;

interface Stretch {
  seconds: number;
  samples: Promise<Float32Array>;
}

const stretches = new Map<string, Stretch>();

whenProjectCloses(() => stretches.clear());

function cachedSamples(project: string, from: number, to: number): Promise<Float32Array> {
  const key = `${project}\n${from}\n${to}`;
  const hit = stretches.get(key);
  if (hit) {
    stretches.delete(key);
    stretches.set(key, hit);
    return hit.samples;
  }
  const stretch: Stretch = { seconds: to - from, samples: api.referenceAudio(project, from, to) };
  stretches.set(key, stretch);
  stretch.samples.catch(() => {
    if (stretches.get(key) === stretch) stretches.delete(key);
  });
  let total = 0;
  for (const kept of stretches.values()) total += kept.seconds;
  for (const [oldest, kept] of stretches) {
    if (total <= referenceLimitSeconds || kept === stretch) break;
    total -= kept.seconds;
    stretches.delete(oldest);
  }
  return stretch.samples;
}

// The reference clip of the range, cut to its first 600 s.
export function referenceClip(project: string, [from, to]: [number, number]): Clip {
  const start = Math.max(0, from);
  const end = Math.min(to, start + referenceLimitSeconds);
  return {
    at: start,
    dur: end - start,
    load: async () => {
      const samples = await cachedSamples(project, start, end);
      const context = await services().audio.ensureContext();
      const buf = context.createBuffer(1, Math.max(1, samples.length), referenceRate);
      buf.getChannelData(0).set(samples);
      return buf;
    },
  };
}
