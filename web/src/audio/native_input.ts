// The input engine inside the desktop shell: the native audio engine captures the device
// and sends the levels of every 100 ms over a channel, and binary blocks of samples while
// a capture takes them; their host times are mapped onto the page's clock by sampling
// `audio_clock`.
import type { InputDevice, OpenedInput } from "../bridge/command_records";
import { text } from "../texts/text";
import type { Clock } from "./clock";
import { ClockMapper } from "./clock_mapper";
import { parseCaptureMessage } from "./capture_messages";
import { engineFailure } from "./failures";
import type { BlockRecord, InputDeviceEntry, InputEngine, InputInfo } from "./input_engine";
import type { BlockFigures } from "./messages";

export interface NativeInputHost {
  clock: Clock;
  audioClock(): Promise<number>;
  // Opens the device with a channel whose messages go to `onMessage`.
  audioOpen(device: string | null, onMessage: (message: ArrayBuffer) => void): Promise<OpenedInput>;
  audioClose(epoch: number): Promise<unknown>;
  // The samples of the capture with this epoch from now, or only its levels; `seq` rises
  // with each request, so that one overtaken on the way changes nothing.
  audioSamples(epoch: number, seq: number, on: boolean): Promise<boolean>;
  audioInputs(): Promise<InputDevice[]>;
  askMicrophone(): Promise<void>;
  feedMeter(figures: BlockFigures, rate: number): void;
  // Whether a view shows the input's meter; it is fed only then.
  meterShown(): boolean;
  reportError(error: unknown): void;
}

interface OpenRecord {
  epoch: number;
  channel: number;
}

// The shell's gate answers the permission request at once; a request that hangs is let go.
const permissionPatienceMs = 3000;

export class NativeInputEngine implements InputEngine {
  onBlock: ((block: BlockRecord) => void) | null = null;
  onPeaks: ((peaks: number[], seconds: number) => void) | null = null;
  onLost: (() => void) | null = null;
  private record: OpenRecord | null = null;
  private samplesWanted = false;
  private samplesSeq = 0;
  private starting: Promise<void> | null = null;

  // The mapping of the audio clock is the window's one, shared with the output.
  constructor(
    private readonly host: NativeInputHost,
    readonly mapper = new ClockMapper(),
  ) {}

  async open(device: string | null): Promise<InputInfo> {
    const previous = this.record;
    const record: OpenRecord = { epoch: 0, channel: previous?.channel ?? 0 };
    if (previous?.epoch) this.host.audioClose(previous.epoch).catch(() => {});
    this.record = record;
    try {
      await this.startUp();
      if (this.record !== record) throw engineFailure("inputClosed");
      const opened = await this.host.audioOpen(device, (message) => this.receive(record, message));
      if (this.record !== record) {
        this.host.audioClose(opened.epoch).catch(() => {});
        throw engineFailure("inputSwitched");
      }
      record.epoch = opened.epoch;
      if (this.samplesWanted) this.askSamples(record);
      return {
        epoch: opened.epoch,
        deviceId: opened.id,
        label: opened.label,
        channels: opened.channels,
        rate: opened.rate,
        streamRate: opened.rate,
        backend: text("engine.soundServer", { server: opened.server, by: "Dubdesk" }),
        engine: opened.server,
        processing: {},
      };
    } catch (failure) {
      if (this.record === record) this.record = null;
      throw failure;
    }
  }

  close(): void {
    const record = this.record;
    this.record = null;
    if (record?.epoch) this.host.audioClose(record.epoch).catch(() => {});
  }

  async devices(): Promise<InputDeviceEntry[]> {
    const inputs = await this.host.audioInputs();
    const entries = inputs.map(({ id, label }) => ({ id, label }));
    const fallback = inputs.find((input) => input.default);
    return fallback ? [{ id: "default", label: `Default - ${fallback.label}` }, ...entries] : entries;
  }

  takeSamples(on: boolean): void {
    if (on === this.samplesWanted) return;
    this.samplesWanted = on;
    if (this.record?.epoch) this.askSamples(this.record);
  }

  private askSamples(record: OpenRecord): void {
    this.host.audioSamples(record.epoch, ++this.samplesSeq, this.samplesWanted).catch((failure: unknown) => this.host.reportError(failure));
  }

  meterChannel(n: number): void {
    if (this.record) this.record.channel = n;
  }

  inputLatency(): number {
    return 0;
  }

  clockJumps(): number {
    return this.mapper.jumps;
  }

  // Once per window: the permission request, then the clock's following (shared with the
  // output). A failed start-up is forgotten so that the next open tries again.
  private startUp(): Promise<void> {
    this.starting ??= this.runStartUp().catch((failure: unknown) => {
      this.starting = null;
      throw failure;
    });
    return this.starting;
  }

  private async runStartUp(): Promise<void> {
    await new Promise<void>((resolve) => {
      const timer = this.host.clock.setTimeout(resolve, permissionPatienceMs);
      this.host.askMicrophone().catch(() => {}).finally(() => {
        this.host.clock.clearTimeout(timer);
        resolve();
      });
    });
    await this.mapper.follow(this.host.clock, () => this.host.audioClock());
  }

  private receive(record: OpenRecord, message: ArrayBuffer): void {
    if (this.record !== record) return;
    let parsed;
    try {
      parsed = parseCaptureMessage(message);
    } catch (failure) {
      this.host.reportError(failure);
      return;
    }
    if (parsed.kind === "lost") {
      this.record = null;
      this.onLost?.();
      return;
    }
    if (parsed.kind === "levels") {
      const { figures, rate } = parsed;
      if (figures.length === 0) return;
      this.onPeaks?.(figures.map((f) => f.peak), figures[0].frames / rate);
      if (this.host.meterShown()) this.host.feedMeter(figures[Math.min(record.channel, figures.length - 1)], rate);
      return;
    }
    const { epoch, f0, rate, gap, pcm, host } = parsed;
    this.onBlock?.({ epoch, f0, rate, at: this.mapper.toPerformance(host), domain: "native-host", host, gap, pcm });
  }
}
