// The film's own sound on the audio graph: metered on the output side, and sent through the
// output bus instead of the element's own output when `viaBus` is set, where `hush` silences
// it while the separated bed replaces it. The element's audio is taken from its captured
// stream where the web view offers one, else from one media-element source, which takes
// the element's sound off its own output: then the graph plays it in either case.
import type { AudioOutput } from "./audio_output";

export class FilmSound {
  viaBus = false;
  hush = false;
  private gain: GainNode | null = null;
  private stream: MediaStream | null = null;
  private streamSource: MediaStreamAudioSourceNode | null = null;
  private captured = false;

  constructor(
    private readonly audio: AudioOutput,
    private readonly element: HTMLMediaElement & { captureStream?: () => MediaStream },
  ) {
    audio.whenContext((context) => this.build(context));
    element.addEventListener("volumechange", () => this.updateGain());
  }

  setHush(on: boolean): void {
    this.hush = on;
    this.updateGain();
  }

  setViaBus(on: boolean): void {
    this.viaBus = on;
    if (on) this.element.muted = true;
    this.connect();
    this.updateGain();
  }

  private build(context: AudioContext): void {
    this.gain = context.createGain();
    if (typeof this.element.captureStream === "function") {
      this.captured = true;
      const stream = this.element.captureStream();
      this.stream = stream;
      const rebuild = () => this.takeStream(context);
      stream.addEventListener("addtrack", rebuild);
      stream.addEventListener("removetrack", rebuild);
      rebuild();
    } else {
      context.createMediaElementSource(this.element).connect(this.gain);
    }
    this.connect();
    this.updateGain();
  }

  private takeStream(context: AudioContext): void {
    this.streamSource?.disconnect();
    this.streamSource = null;
    if (!this.stream || this.stream.getAudioTracks().length === 0 || !this.gain) return;
    this.streamSource = context.createMediaStreamSource(this.stream);
    this.streamSource.connect(this.gain);
  }

  private connect(): void {
    const gain = this.gain;
    if (!gain) return;
    gain.disconnect();
    if (this.viaBus) {
      gain.connect(this.audio.outputBus());
      return;
    }
    gain.connect(this.audio.outputMeter());
    // A media-element source took the sound off the element's own output.
    if (!this.captured) gain.connect(this.audio.context().destination);
  }

  private updateGain(): void {
    if (!this.gain) return;
    const element = this.element;
    const silent = this.viaBus ? this.hush : element.muted;
    this.gain.gain.value = silent ? 0 : element.volume;
  }
}
