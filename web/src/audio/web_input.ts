// The input engine of a plain browser: a media stream from the microphone through the
// "tap" worklet, whose chunks carry the audio context's frame numbers.
import type { TapChunk, TapMessage } from "./messages";
import type { BlockRecord, InputDeviceEntry, InputEngine, InputInfo, InputProcessing } from "./input_engine";

export interface WebInputHost {
  ensureContext(): Promise<AudioContext>;
  perfOfContext(t: number): number;
  outputLatency(): number;  // seconds
  inputMeter(): AudioNode;
  createWorklet(context: AudioContext, name: string, options: AudioWorkletNodeOptions): AudioWorkletNode;
  getUserMedia(constraints: MediaStreamConstraints): Promise<MediaStream>;
  enumerateDevices(): Promise<MediaDeviceInfo[]>;
  webkit: boolean;
}

interface OpenStream {
  epoch: number;
  stream: MediaStream;
  track: MediaStreamTrack;
  source: MediaStreamAudioSourceNode;
  lastEnd: number | null;
}

export class WebInputEngine implements InputEngine {
  onBlock: ((block: BlockRecord) => void) | null = null;
  onPeaks: ((peaks: number[], seconds: number) => void) | null = null;
  onLost: (() => void) | null = null;
  private epochs = 0;
  private current: OpenStream | null = null;
  private tap: AudioWorkletNode | null = null;
  private tapContext: AudioContext | null = null;

  constructor(private readonly host: WebInputHost) {}

  async open(device: string | null): Promise<InputInfo> {
    const context = await this.host.ensureContext();
    this.close();
    const epoch = ++this.epochs;
    const stream = await this.host.getUserMedia({
      audio: {
        ...(device ? { deviceId: { exact: device } } : {}),
        echoCancellation: false,
        noiseSuppression: false,
        autoGainControl: false,
        channelCount: { ideal: 32 },
        latency: { ideal: 0 },
      } as MediaTrackConstraints,
    });
    const [track] = stream.getAudioTracks();
    const tap = this.tapOf(context);
    const source = context.createMediaStreamSource(stream);
    const open: OpenStream = { epoch, stream, track, source, lastEnd: null };
    this.current = open;
    tap.port.onmessage = (event: MessageEvent<TapChunk>) => this.receive(open, context.sampleRate, event.data);
    source.connect(tap);
    track.addEventListener("ended", () => {
      if (this.current !== open) return;
      this.close();
      this.onLost?.();
    });
    const settings = track.getSettings() as MediaTrackSettings & { latency?: number };
    const processing: InputProcessing = {};
    if (settings.echoCancellation !== undefined) processing.echoCancellation = settings.echoCancellation !== false;
    if (settings.noiseSuppression !== undefined) processing.noiseSuppression = settings.noiseSuppression;
    if (settings.autoGainControl !== undefined) processing.autoGainControl = settings.autoGainControl;
    return {
      epoch,
      deviceId: settings.deviceId || device || "",
      label: track.label,
      channels: settings.channelCount || 1,
      rate: context.sampleRate,
      streamRate: settings.sampleRate || 0,
      // WebKitGTK captures through GStreamer.
      backend: this.host.webkit ? "WebKit (GStreamer)" : "Web Audio",
      engine: this.host.webkit ? "WebKit (GStreamer)" : "Web Audio",
      processing,
    };
  }

  close(): void {
    const open = this.current;
    this.current = null;
    if (!open) return;
    for (const track of open.stream.getTracks()) track.stop();
    open.source.disconnect();
  }

  async devices(): Promise<InputDeviceEntry[]> {
    const all = await this.host.enumerateDevices();
    return all
      .filter((device) => device.kind === "audioinput" && device.deviceId !== "communications")
      .map((device) => ({ id: device.deviceId, label: device.label }));
  }

  meterChannel(n: number): void {
    const message: TapMessage = { meter: n };
    this.tap?.port.postMessage(message);
  }

  inputLatency(): number {
    const settings = this.current?.track.getSettings() as { latency?: number } | undefined;
    return settings?.latency ?? 0;
  }

  clockJumps(): number {
    return 0;
  }

  // The tap hands over every run of samples in any case: there is no transport to spare.
  takeSamples(): void {}

  // One tap per context: it runs only when its output reaches the destination, so it goes
  // there through a zero gain, and to the input meter.
  private tapOf(context: AudioContext): AudioWorkletNode {
    if (this.tap && this.tapContext === context) return this.tap;
    const tap = this.host.createWorklet(context, "tap", {
      channelCountMode: "max",
      channelInterpretation: "discrete",
      numberOfOutputs: 1,
      outputChannelCount: [1],
    });
    const silent = context.createGain();
    silent.gain.value = 0;
    tap.connect(silent);
    silent.connect(context.destination);
    tap.connect(this.host.inputMeter());
    this.tap = tap;
    this.tapContext = context;
    return tap;
  }

  private receive(open: OpenStream, rate: number, chunk: TapChunk): void {
    if (this.current !== open) return;
    const latencyMs = (this.host.outputLatency() + this.inputLatency()) * 1000;
    const gap = open.lastEnd !== null && chunk.f0 !== open.lastEnd;
    open.lastEnd = chunk.f0 + (chunk.pcm[0]?.length ?? 0);
    this.onPeaks?.(chunk.pcm.map(peakOf), (chunk.pcm[0]?.length ?? 0) / rate);
    this.onBlock?.({
      epoch: open.epoch,
      f0: chunk.f0,
      rate,
      at: this.host.perfOfContext(chunk.f0 / rate) - latencyMs,
      domain: "audio-context",
      gap,
      pcm: chunk.pcm,
    });
  }
}

function peakOf(samples: Float32Array): number {
  let peak = 0;
  for (let k = 0; k < samples.length; k++) {
    const magnitude = Math.abs(samples[k]);
    if (magnitude > peak) peak = magnitude;
  }
  return peak;
}
