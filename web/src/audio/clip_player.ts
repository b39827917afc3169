// The clip player: schedules takes, guide voices and bed audio on the audio context's clock
// against the picture clock, loading clips up to 10 s ahead, silencing them while the
// picture stalls and moving them when the clock offset drifts.
import { stopSource, type AudioOutput } from "./audio_output";
import type { Clock } from "./clock";
import type { FilmSound } from "./film_sound";
import type { OutputSound } from "./native_output";
import { playRefusal } from "./picture";
import type { PictureClock } from "./picture_clock";

export interface Clip {
  at: number;
  dur: number;
  gainDb?: number;
  level?: number;
  load: () => Promise<AudioBuffer>;
  chain?: (context: AudioContext, start: number, skip: number) => AudioNode;
  // The clip as the native output of `rate` plays it, or null when it cannot; the film's bed
  // comes with the play's volume.
  sound?: (rate: number) => Promise<OutputSound | null>;
  // Where the native mixer sums it and how it shapes it: the mix desk's clips.
  mix?: ClipMixing;
}

// A mixer group, fades in seconds and a level lane of [film s, dB] knots.
export interface ClipMixing {
  group?: string;
  fadeIn?: number;
  fadeOut?: number;
  env?: [number, number][];
}

// The linear gain a clip plays at: its level, else its gain in dB; a one-channel buffer
// goes to both sides at -3 dB.
export const clipLevel = (clip: Clip, channels: number): number =>
  (clip.level ?? 10 ** ((clip.gainDb ?? 0) / 20)) * (channels === 1 ? Math.SQRT1_2 : 1);

// A film's sound on the player's clock, and whether the picture's own sound is hushed for it.
export interface SoundOnClock {
  clips: Clip[];
  hushed: boolean;
}

// The bed clips on the clock where the first one decodes or `replaced` (the stems replace
// the film's sound, whatever they decode to), with the picture's own sound then hushed;
// else none, and the picture plays its own.
export async function bedOnClock(clips: Clip[], replaced: boolean): Promise<SoundOnClock> {
  const decodes = clips.length > 0 && (await clips[0].load().then(() => true, () => false));
  const hushed = decodes || replaced;
  return { clips: hushed ? clips : [], hushed };
}

export interface Voice {
  clip: Clip;
  buf: AudioBuffer;
  src: AudioBufferSourceNode;
  gain: GainNode;
  start: number;
  off: number;
  // The context time at which the voice plays film time 0.
  zero: number;
}

export interface PlayOptions {
  id?: string; // the project whose files the clips name, for the native output
  from: number;
  until?: number;
  clips?: Clip[];
  volume?: number;
  mute?: boolean;
  voiceDb?: number;
  onEnd?: () => void;
  signal?: AbortSignal;
  voicesOnly?: boolean;
}

// What the player drives of the picture element.
export interface PlayedElement {
  volume: number;
  muted: boolean;
  readonly paused: boolean;
  readonly ended: boolean;
  play(): Promise<void>;
  pause(): void;
}

export interface PlayerParts {
  audio: AudioOutput;
  picture: PlayedElement;
  clock: PictureClock;
  film: FilmSound;
  timers: Clock;
  seek: (t: number) => Promise<void>;
}

const lookAhead = 10;
const scheduleLead = 0.04;
const watchEveryMs = 100;
const startedSlack = 0.02;
const playingDriftMs = 40;
const waitingDriftMs = 15;
const crossfade = 0.01;

const onFrame = (seconds: number, rate: number) => Math.round(seconds * rate) / rate;

export class ClipPlayer {
  private token = 0;
  private driving = false;
  private until = Infinity;
  private onEnd: (() => void) | undefined;
  private queue: Clip[] = [];
  private voices: Voice[] = [];
  private bus: GainNode | null = null;
  private watcher: number | null = null;
  private stallMark = false;

  constructor(private readonly parts: PlayerParts) {}

  async play(options: PlayOptions): Promise<void> {
    const { audio } = this.parts;
    this.stop();
    if (audio.silenced) throw new Error(audio.silenced);
    this.driving = !options.voicesOnly;
    const token = ++this.token;
    try {
      await this.start(token, options);
    } catch (failure) {
      // A play that fails on its way in leaves nothing playing.
      if (token === this.token) this.stop();
      throw failure;
    }
  }

  private async start(token: number, options: PlayOptions): Promise<void> {
    const { from, until = Infinity, clips = [], volume = 1, mute = false, voiceDb = 0, onEnd, signal } = options;
    const { audio, picture, clock, film } = this.parts;
    const alive = () => token === this.token && !signal?.aborted;

    const context = await audio.ensureContext();
    if (!alive()) return;
    this.until = until;
    this.onEnd = onEnd;
    if (this.driving) {
      clock.reset();
      picture.volume = Math.min(Math.max(volume, 0), 1);
      picture.muted = mute || film.viaBus;
      film.setHush(mute);
    }
    this.queue = clips.filter((clip) => clip.at < until && clip.at + clip.dur > from).sort((a, b) => a.at - b.at);
    const first = this.takeQueued(from + lookAhead);
    if (!this.driving) {
      // Nothing waits for the voices: each sounds once it decodes, from where the clock
      // then is, so that a long clip does not hold up the ones already decoded.
      this.openBus(context, voiceDb);
      for (const clip of first) {
        void loadClip(clip).then((buf) => {
          if (buf && alive()) this.keep(this.sound(clip, buf));
        });
      }
      this.watcher = this.parts.timers.setInterval(() => this.watch(token), watchEveryMs);
      return;
    }
    const loaded = await Promise.all(first.map((clip) => loadClip(clip)));
    if (!alive()) return;

    await this.parts.seek(from);
    if (!alive()) return;
    clock.reset();
    const refusal = playRefusal(() => picture.play());
    for (let frame = 0; frame < 3; frame++) {
      await Promise.race([clock.nextFrame(signal), refusal]);
      if (!alive()) return;
    }

    this.openBus(context, voiceDb);
    first.forEach((clip, k) => {
      const buf = loaded[k];
      if (buf) this.keep(this.sound(clip, buf));
    });
    this.watcher = this.parts.timers.setInterval(() => this.watch(token), watchEveryMs);
  }

  private openBus(context: AudioContext, voiceDb: number): void {
    this.bus = context.createGain();
    this.bus.gain.value = 10 ** (voiceDb / 20);
    this.bus.connect(this.parts.audio.outputBus());
  }

  stop(): void {
    this.token++;
    if (this.watcher !== null) this.parts.timers.clearInterval(this.watcher);
    this.watcher = null;
    for (const voice of this.voices) stopSource(voice.src);
    this.voices = [];
    this.queue = [];
    this.stallMark = false;
    this.bus?.disconnect();
    this.bus = null;
    if (this.driving) {
      const { picture, film } = this.parts;
      if (!picture.paused) picture.pause();
      film.setHush(false);
      this.driving = false;
    }
  }

  // The clock offset of the sound heard now: where the voice playing longest (a playing
  // voice moves only when the clock leaves it by 40 ms) plays film time 0, in performance
  // time by the output's timestamps of now, so that sounds placed by it meet that voice on
  // the context's clock even after the timestamps moved; none while none plays.
  playingOffset(): number | null {
    const { audio } = this.parts;
    const now = audio.ctx?.currentTime;
    if (now === undefined) return null;
    let longest: Voice | null = null;
    for (const voice of this.voices) if (voice.start <= now && (!longest || voice.start < longest.start)) longest = voice;
    return longest ? audio.perfOfContext(longest.zero) : null;
  }

  private takeQueued(before: number): Clip[] {
    const taken: Clip[] = [];
    while (this.queue.length > 0 && this.queue[0].at < before) taken.push(this.queue.shift()!);
    return taken;
  }

  private keep(voice: Voice | null): void {
    if (voice) this.voices.push(voice);
  }

  // Starts a clip where the picture clock places it, with an optional fade-in; none when
  // the clock or the bus is missing or the clip is already over.
  private sound(clip: Clip, buf: AudioBuffer, fade = 0): Voice | null {
    const { audio, clock } = this.parts;
    const off = clock.offset();
    const perf = clock.perfAt(clip.at);
    const bus = this.bus;
    if (off === null || perf === null || !bus) return null;
    const context = audio.context();
    const a = context.currentTime + scheduleLead;
    let o = audio.contextOfPerf(perf);
    let skip = 0;
    if (o < a) {
      skip = (clock.filmAt(audio.perfOfContext(a)) ?? clip.at) - clip.at;
      o = a;
    }
    if (skip >= buf.duration) return null;
    // On whole sample frames: a buffer started between two frames is interpolated, which
    // lowers a 1 kHz tone by up to 0.02 dB and higher sounds by more.
    o = onFrame(o, context.sampleRate);
    skip = onFrame(skip, buf.sampleRate);
    const src = context.createBufferSource();
    src.buffer = buf;
    const gain = context.createGain();
    const level = clipLevel(clip, buf.numberOfChannels);
    if (fade > 0) {
      gain.gain.setValueAtTime(0, o);
      gain.gain.linearRampToValueAtTime(level, o + fade);
    } else {
      gain.gain.value = level;
    }
    src.connect(gain);
    gain.connect(clip.chain ? clip.chain(context, o, skip) : bus);
    src.start(o, skip);
    const voice: Voice = { clip, buf, src, gain, start: o, off, zero: o - clip.at - skip };
    src.onended = () => {
      this.voices = this.voices.filter((v) => v !== voice);
    };
    return voice;
  }

  private watch(token: number): void {
    if (token !== this.token) return;
    const { audio, picture, clock } = this.parts;
    const film = clock.filmAt();
    if ((film !== null && film >= this.until) || (this.driving && picture.ended)) {
      const onEnd = this.onEnd;
      this.stop();
      onEnd?.();
      return;
    }
    if (clock.stalled()) {
      if (!this.stallMark) {
        this.stallMark = true;
        for (const voice of this.voices) stopSource(voice.src);
      }
      return;
    }
    if (this.stallMark) {
      this.stallMark = false;
      const stopped = this.voices;
      this.voices = [];
      for (const voice of stopped) this.keep(this.sound(voice.clip, voice.buf));
    }
    if (film !== null) {
      for (const clip of this.takeQueued(film + lookAhead)) {
        void loadClip(clip).then((buf) => {
          if (buf && token === this.token) this.keep(this.sound(clip, buf));
        });
      }
    }
    this.followDrift(audio.context().currentTime);
  }

  // Moves voices scheduled with an offset that the clock has since left.
  private followDrift(now: number): void {
    const offset = this.parts.clock.offset();
    if (offset === null) return;
    for (const voice of [...this.voices]) {
      const playing = voice.start <= now + startedSlack;
      if (Math.abs(voice.off - offset) <= (playing ? playingDriftMs : waitingDriftMs)) continue;
      this.voices = this.voices.filter((v) => v !== voice);
      if (!playing) {
        stopSource(voice.src);
        this.keep(this.sound(voice.clip, voice.buf));
        continue;
      }
      const moved = this.sound(voice.clip, voice.buf, crossfade);
      if (!moved) {
        stopSource(voice.src);
        continue;
      }
      const fadeOut = voice.gain.gain;
      fadeOut.setValueAtTime(fadeOut.value, moved.start);
      fadeOut.linearRampToValueAtTime(0, moved.start + crossfade);
      voice.src.onended = null;
      voice.src.stop(moved.start + crossfade);
      this.keep(moved);
    }
  }
}

function loadClip(clip: Clip): Promise<AudioBuffer | null> {
  return clip.load().catch(() => null);
}
