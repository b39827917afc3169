// The take inspector's clip settings shown in milliseconds and stored in samples.
import { mixRate } from "./envelope";

export const takeLevelRange = { min: -24, max: 24, step: 0.5 };
export const fadeMsRange = { min: 0, max: 2000, step: 10 };

export const msOfSamples = (samples: number): number => Math.round((samples / mixRate) * 1000);
export const samplesOfMs = (ms: number): number => Math.round((ms / 1000) * mixRate);

// The mix inspector's fades in seconds: each at most what the clip leaves beside the other,
// never less than 0.01 s and never over 60 s.
export const fadeMaxSeconds = (clipSeconds: number, otherFadeSeconds: number): number => Math.max(0.01, Math.min(60, clipSeconds - otherFadeSeconds));
export const samplesOfSeconds = (seconds: number): number => Math.sign(seconds) * Math.round(Math.abs(seconds) * mixRate);
