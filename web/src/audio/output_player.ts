// The clip player on the native output: a play sends the clips that start within 10 s of its
// start with the count-in beeps, and adds the others as the film clock comes within 10 s of
// them; the native mixer places each by film frame, so a clip begun in the past is heard
// from where the film is and one already over is not sent. Late answers of a stopped play
// are dropped by its token.
import type { Clip } from "./clip_player";
import type { Clock } from "./clock";
import type { NativeOutput, OutputBeep, OutputClip, OutputGroups, OutputSound } from "./native_output";

export interface OutputPlayOptions {
  id: string | null;
  from: number;
  until?: number;
  clips?: Clip[];
  beeps?: OutputBeep[];
  volume?: number;
  mute?: boolean;
  voiceDb?: number;
  onEnd?: () => void;
  signal?: AbortSignal;
  // The mixer groups the clips name: the mix desk's strips and buses.
  groups?: OutputGroups;
}

export interface OutputPlayerParts {
  output: NativeOutput;
  timers: Clock;
  silenced(): string;
}

interface Resolved {
  clip: Clip;
  sound: OutputSound;
}

const lookAhead = 10;
const watchEveryMs = 100;

const gainDbOf = (clip: Clip) => (clip.level !== undefined ? 20 * Math.log10(Math.max(clip.level, 1e-9)) : (clip.gainDb ?? 0));

export class OutputPlayer {
  private token = 0;
  private native = 0;
  private queue: Clip[] = [];
  private watcher: number | null = null;
  private keys = 0;
  private until = Infinity;
  private voiceDb = 0;
  private id: string | null = null;
  private onEnd: (() => void) | undefined;
  private bedSent = false;

  constructor(private readonly parts: OutputPlayerParts) {
    parts.output.onEnded = (token) => {
      if (token !== 0 && token === this.native) this.finish();
    };
  }

  async play(options: OutputPlayOptions): Promise<void> {
    this.stop();
    const silenced = this.parts.silenced();
    if (silenced) throw new Error(silenced);
    const token = ++this.token;
    const { id, from, until = Infinity, clips = [], beeps = [], volume = 1, mute = false, voiceDb = 0, onEnd, signal, groups } = options;
    const alive = () => token === this.token && !signal?.aborted;
    this.until = until;
    this.voiceDb = voiceDb;
    this.id = id;
    this.onEnd = onEnd;
    this.bedSent = false;
    this.queue = clips.filter((clip) => clip.at < until && clip.at + clip.dur > from).sort((a, b) => a.at - b.at);
    const first = await this.resolve(this.take(from + lookAhead));
    if (!alive()) return;
    const native = await this.parts.output.play({
      id,
      from,
      until,
      clips: this.placedFrom(first, from),
      beeps: beeps.filter((beep) => beep.at + beep.duration > from && beep.at < until),
      volume: Math.min(Math.max(volume, 0), 1),
      mute,
      ...(groups ? { groups } : {}),
    });
    if (!alive()) {
      this.parts.output.stop(native);
      return;
    }
    this.native = native;
    this.watcher = this.parts.timers.setInterval(() => this.watch(token), watchEveryMs);
  }

  stop(): void {
    this.token++;
    if (this.watcher !== null) this.parts.timers.clearInterval(this.watcher);
    this.watcher = null;
    this.queue = [];
    if (this.native !== 0) this.parts.output.stop(this.native);
    this.native = 0;
  }

  // New gains, pans and mutes of the play's groups, heard from the next written stretch.
  setGroups(groups: OutputGroups): void {
    if (this.native !== 0) void this.parts.output.edit(this.native, { id: this.id, groups }).catch(() => {});
  }

  // The film second heard now; null while nothing plays.
  filmNow(): number | null {
    return this.native === 0 ? null : this.parts.output.filmAt(this.parts.timers.now());
  }

  private finish(): void {
    const onEnd = this.onEnd;
    this.stop();
    onEnd?.();
  }

  private take(before: number): Clip[] {
    const taken: Clip[] = [];
    while (this.queue.length > 0 && this.queue[0].at < before) taken.push(this.queue.shift()!);
    return taken;
  }

  // The clips with their sounds, leaving out those without one and those whose sound failed.
  private async resolve(clips: Clip[]): Promise<Resolved[]> {
    const { rate } = await this.parts.output.ensureOpen();
    const sounds = await Promise.all(clips.map((clip) => (clip.sound ? clip.sound(rate).catch(() => null) : Promise.resolve(null))));
    const out: Resolved[] = [];
    clips.forEach((clip, k) => {
      const sound = sounds[k];
      if (sound) out.push({ clip, sound });
    });
    return out;
  }

  // The clips as the mixer takes them, but those over by film second `now`. The bed plays
  // from the play's start to its end, fed on by the output itself: its first clip stands for
  // all of them.
  private placedFrom(resolved: Resolved[], now: number): OutputClip[] {
    const out: OutputClip[] = [];
    for (const { clip, sound } of resolved) {
      if ("bed" in sound) {
        if (this.bedSent) continue;
        this.bedSent = true;
      } else if (clip.at + clip.dur <= now) {
        continue;
      }
      out.push(this.placed(clip, sound));
    }
    return out;
  }

  private placed(clip: Clip, sound: OutputSound): OutputClip {
    const bed = "bed" in sound;
    return { key: `c${++this.keys}`, at: clip.at, sound, gainDb: gainDbOf(clip) + (bed ? 0 : this.voiceDb), ...clip.mix };
  }

  private watch(token: number): void {
    if (token !== this.token) return;
    const film = this.filmNow();
    if (film === null) return;
    if (film >= this.until) return this.finish();
    const due = this.take(film + lookAhead);
    if (due.length === 0) return;
    void this.resolve(due).then((resolved) => {
      if (token !== this.token) return;
      // Over by the time its sound is known: the mixer would not play it.
      const add = this.placedFrom(resolved, this.filmNow() ?? film);
      if (add.length > 0) void this.parts.output.edit(this.native, { id: this.id, add }).catch(() => {});
    });
  }
}
