// Messages of the meter and tap worklets and of the analysis worker.

// Posted by the meter every 100 ms of audio. Loudness values are -Infinity when not defined.
export interface MeterReading {
  m: number;
  s: number;
  i: number;
  lra: number;
  maxTp: number;
  peak: number;
  rms: number;
}

// What a meter takes from 100 ms of one channel, where the samples were measured for it:
// the sums of the K-weighted and of the plain squares, the sample and the true peak.
export interface BlockFigures {
  frames: number;
  weighted: number;
  squares: number;
  peak: number;
  truePeak: number;
}

// Posted samples: one channel, or with `right` two; or one block's figures of one channel.
export type MeterMessage =
  | { reset: true }
  | { pcm: Float32Array; right?: Float32Array; rate: number }
  | { figures: BlockFigures; rate: number };

// One array per channel, all of one length of at most 1024 frames; `f0` is the audio
// context's frame number of the first sample.
export interface TapChunk {
  pcm: Float32Array[];
  f0: number;
}

export interface TapMessage {
  meter: number;
}

export interface SpeechSpan {
  start: number;
  end: number;
}

export interface TakeAnalysis {
  lufs: number;
  span: SpeechSpan | null;
  peaks: Float32Array;
  qc: { clipped: number };
}

export interface Spectrogram {
  cols: number;
  rows: number;
  hop: number;
  lo: number;
  hi: number;
  data: Uint8Array;
}

export type AnalysisRequest =
  | { id: number; pcm: Float32Array; sr: number; spec: true }
  | { id: number; pcm: Float32Array; x: Float32Array; slack: number }
  | { id: number; pcm: Float32Array; sr: number };

export type AnalysisReply =
  | { id: number; a: TakeAnalysis }
  | { id: number; leak: number }
  | { id: number; s: Spectrogram }
  | { id: number; error: string };
