// Playing the mix from the picture position through the native output: the manifest first,
// then its clips and bed on the mixer's groups. Fader, mute, solo and pan changes reach the
// running play's groups at once; a change the manifest computes stops it, and 250 ms after
// the last such change it plays again from where the picture then is.
import type { Clip } from "../audio/clip_player";
import type { OutputGroups } from "../audio/native_output";
import type { OutputLevelsMessage } from "../audio/output_messages";
import { text } from "../texts/text";
import { tellFailure } from "./failure";
import { mixRate } from "./envelope";
import { bedMixing, clipMixing, mixGroups, peakDb } from "./mix_graph";
import type { ManifestClip, Mix, MixManifest } from "./mix_records";
import { mixView } from "./mix_view";
import { reactive } from "vue";

export interface MixPlayOptions {
  id: string;
  from: number;
  until: number;
  clips: Clip[];
  groups: OutputGroups;
  onEnd: () => void;
}

export interface MixPlayParts {
  project(): { id: string; mix: unknown } | null;
  recording(): boolean;
  // Stops the A/B comparison, the clip player and any other sound, and leaves film mode.
  stopOther(): void;
  refresh(): Promise<MixManifest | null>;
  position(): number;
  seek(t: number): void;
  // A processed clip and the film's bed as the player takes them.
  clipOf(id: string, clip: ManifestClip): Clip;
  bedOf(id: string, manifest: MixManifest, from: number, until: number): Clip[];
  play(options: MixPlayOptions): Promise<void>;
  setGroups(groups: OutputGroups): void;
  stop(): void;
  setFilmMode(on: boolean): void;
  failed(message: string): void;
  failedText?(make: () => string): void;
  errorText(failure: unknown): string;
  cancelled(failure: unknown): boolean;
  timers: { setTimeout(run: () => void, ms: number): number; clearTimeout(handle: number): void };
}

export const restartDelayMs = 250;
// The last 50 ms of the mix count as its end: a picture that played out stands a frame short.
const endSlack = 0.05;

// The meters of the strips by group ("role:" + id, "dialogue", "bed", "master"), in dB.
export const mixLevels = reactive(new Map<string, number>());

export class MixPlayback {
  private seq = 0;
  private restartTimer: number | null = null;

  constructor(private readonly parts: MixPlayParts) {}

  private heard(project: { mix: unknown }): Mix {
    return mixView.compare?.mix ?? ((project.mix ?? {}) as Mix);
  }

  // Space and "Play the mix": a second press stops.
  async toggle(): Promise<void> {
    if (mixView.playing !== "" || this.restartTimer !== null) return this.stop();
    await this.play();
  }

  async play(): Promise<void> {
    const parts = this.parts;
    const project = parts.project();
    if (!project || parts.recording()) return;
    parts.stopOther();
    const seq = ++this.seq;
    const manifest = await parts.refresh();
    if (seq !== this.seq || parts.project() !== project) return;
    // The manifest's own failure is already shown.
    if (!manifest) return;
    const until = manifest.length / mixRate;
    // A play from the mix's end (or past it) starts it again from the beginning.
    const at = parts.position();
    const from = at < until - endSlack ? Math.max(0, at) : 0;
    const clips = manifest.clips
      .filter((clip) => (clip.start + clip.len) / mixRate > from)
      .map((clip) => ({ ...parts.clipOf(project.id, clip), mix: clipMixing(clip) }));
    if (manifest.bed) clips.push(...parts.bedOf(project.id, manifest, from, until).map((clip) => ({ ...clip, mix: bedMixing(manifest) })));
    mixView.playing = "mix";
    parts.setFilmMode(true);
    try {
      await parts.play({
        id: project.id,
        from,
        until,
        clips,
        groups: mixGroups(manifest, this.heard(project), mixView.solo),
        onEnd: () => {
          if (seq === this.seq) this.stop();
        },
      });
    } catch (failure) {
      if (seq !== this.seq) return;
      this.stop();
      if (!parts.cancelled(failure)) tellFailure(parts, () => text("mixDesk.failedPlay", { reason: parts.errorText(failure) }));
    }
  }

  stop(): void {
    this.seq++;
    this.cancelRestart();
    if (mixView.playing !== "mix") return;
    mixView.playing = "";
    this.parts.stop();
    this.parts.setFilmMode(false);
    mixLevels.clear();
  }

  // Levels, mutes, pans and solo changed: the running play's groups follow.
  levelsChanged(): void {
    const project = this.parts.project();
    const manifest = mixView.manifest;
    if (mixView.playing !== "mix" || !project || !manifest) return;
    this.parts.setGroups(mixGroups(manifest, this.heard(project), mixView.solo));
  }

  // A change the manifest computes, or a seek: the play stops, the picture stays where it
  // was, and the mix plays again from there once the changes have paused.
  restart(at?: number): void {
    const was = mixView.playing === "mix" || this.restartTimer !== null;
    if (!was) return;
    const position = at ?? this.parts.position();
    this.stop();
    this.parts.seek(position);
    this.restartTimer = this.parts.timers.setTimeout(() => {
      this.restartTimer = null;
      void this.play();
    }, restartDelayMs);
  }

  restarting(): boolean {
    return this.restartTimer !== null;
  }

  // The mix's strips, and the master's strip while the master plays.
  levels(message: OutputLevelsMessage): void {
    if (mixView.playing === "") return;
    for (const [group, peak] of message.peaks) mixLevels.set(group, peakDb(peak));
  }

  private cancelRestart(): void {
    if (this.restartTimer !== null) this.parts.timers.clearTimeout(this.restartTimer);
    this.restartTimer = null;
  }
}
