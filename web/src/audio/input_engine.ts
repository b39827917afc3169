// What both input engines hand the capture engine: the information of the open input, the
// channels' peaks as they come, and while a capture takes them one block record per run of
// samples.

export interface BlockRecord {
  epoch: number;
  f0: number;
  rate: number;
  at: number;  // performance time (ms) at which the first sample entered the microphone
  domain: "native-host" | "audio-context";
  host?: number; // the same moment on the native audio clock (ms), from the native engine
  gap: boolean;
  pcm: Float32Array[];
}

export interface InputProcessing {
  echoCancellation?: boolean;
  noiseSuppression?: boolean;
  autoGainControl?: boolean;
}

export interface InputInfo {
  epoch: number;
  deviceId: string;
  label: string;
  channels: number;
  rate: number;
  streamRate: number;
  backend: string;
  engine: string; // the sound system's own name, for the device key
  processing: InputProcessing;
}

export interface InputDeviceEntry {
  id: string;
  label: string;
}

export interface InputEngine {
  open(device: string | null): Promise<InputInfo>;
  close(): void;
  devices(): Promise<InputDeviceEntry[]>;
  meterChannel(n: number): void;
  inputLatency(): number;  // seconds
  clockJumps(): number;
  // Whether the samples are wanted from now (a capture runs) or only the levels.
  takeSamples(on: boolean): void;
  onBlock: ((block: BlockRecord) => void) | null;
  // The largest magnitude of each channel over a stretch of `seconds`.
  onPeaks: ((peaks: number[], seconds: number) => void) | null;
  onLost: (() => void) | null;
}
