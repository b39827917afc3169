// What plays now, at most one thing: a take against its scene, a take or another sound
// alone (a solo), the current line's scene, the whole film with every chosen voice, or a
// processed cue. Every request takes the playback generation, which each stop increases, and
// drops its result when the generation or the open project changed while it waited.
import { stopSource } from "../audio/audio_output";
import type { PlayOptions } from "../audio/clip_player";
import type { NativePlayer } from "../audio/native_player";
import type { Decoded } from "../audio/decoded_cache";
import { errorText } from "../bridge/errors";
import type { Mode } from "../state/app_state";
import type { OpenProject } from "../state/project/open_project";
import { lineOfTakeFile, type ScriptLine } from "../model/script_model";
import { formatNumber, keyPart, richText, text, type TextKey, type TextParams } from "../texts/text";
import { filmSoundOnClock } from "./film_bed";
import { cueOf, cueUrl, decodedTake, takeName } from "./take_audio";
import { projectTakeStart, voiceGainDb, voiceSpanStart } from "./take_placement";
import { projectSound, timelineClips, timelineClipsReady } from "./timeline_clips";
import { playbackServices as services, whenProjectCloses } from "./services";

const app = () => services().app;
const prefs = () => services().prefs;
const openProject = () => services().store.project;

type PlayingKind = "take" | "solo" | "scene" | "film" | "ready";

// The playing record. `at` is the film time where the clip starts (a solo without a film
// position has none); `ctx0` is the context time of a solo buffer's start; `native`: a solo
// on the native output, whose film clock runs in the buffer's own seconds.
interface Playing {
  kind: PlayingKind;
  key?: string;
  at?: number;
  dur?: number;
  ctx0?: number;
  native?: boolean;
  window?: [number, number];
}

const playModes = new Set<Mode>(["play", "scene", "film"]);
const takeModes = new Set<Mode>(["idle", "play", "scene"]);
const soloLead = 0.02;
const prePicture = 1;
const preVoice = 0.8;
const linePageLead = 0.6;

let playing: Playing | null = null;
let generation = 0;
let solo: AudioBufferSourceNode | null = null;
const stopHooks: (() => void)[] = [];

export const onStopPlayback = (hook: () => void): void => void stopHooks.push(hook);

// A closing project takes its picture away: nothing to cue.
whenProjectCloses(() => stop(false));

const picture = () => services().picture();
// What plays the film: the native output inside the desktop shell, else the page's graph.
const player = () => picture().native ?? picture().player;

function setPlaying(record: Playing | null): void {
  playing = record;
  app().playing = record ? { kind: record.kind, file: record.key ?? null } : null;
}

const currentLine = (project: OpenProject): ScriptLine | undefined => project.script.lines[app().lineIx];
const spaceKey = () => keyPart(text("keys.space"));

function failed(key: TextKey, failure: unknown, params: TextParams = {}): void {
  const reason = errorText(failure);
  services().setStatus("err", () => text(key, { ...params, reason }));
}

// Answers whether a request that began at `run` for `project` still counts.
const still = (run: number, project: OpenProject) => run === generation && openProject() === project;

function stop(cue: boolean): void {
  generation++;
  picture().player.stop();
  picture().native?.stop();
  if (solo) stopSource(solo);
  solo = null;
  for (const hook of stopHooks) hook();
  const was = playing;
  setPlaying(null);
  if (playModes.has(app().mode)) app().mode = "idle";
  if (cue && was && was.kind !== "film" && openProject()) cuePicture();
}

// The key of what plays (a take's file name for a take or its solo), or null.
export const playingKey = (): string | null => playing?.key ?? null;

export function stopPlayback(): void {
  stop(true);
}

function stopAndIdle(): void {
  stopPlayback();
  services().idleStatus();
}

export function cuePicture(): void {
  const project = openProject();
  const line = project && currentLine(project);
  if (!project || !line || app().mode !== "idle" || app().recMode === "free") return;
  // The seek waits for the element's metadata itself.
  services().seekPicture(line.window[0] / project.fps).catch(() => {});
}

// A gain as the status line shows it: to a tenth of a decibel, without trailing zeros.
const gainText = (db: number) => formatNumber(Math.round(db * 10) / 10);

const takeLabel = (file: string) => text("takes.take", { take: takeName(file) });

export async function playTake(file: string, withPicture: boolean, offset?: number): Promise<void> {
  const project = openProject();
  if (!project || !takeModes.has(app().mode)) return;
  const pictured = withPicture && project.picture;
  if (offset === undefined && playing?.key === file && playing.kind === (pictured ? "take" : "solo")) return stopAndIdle();
  stopPlayback();
  const run = generation;
  app().selTake = file;
  let decoded: Decoded;
  try {
    decoded = await decodedTake(project, file);
  } catch (failure) {
    if (still(run, project)) failed("playback.takeOpenFailed", failure);
    return;
  }
  if (!still(run, project)) return;
  const lineId = lineOfTakeFile(file);
  const line = project.script.lines.find((candidate) => candidate.id === lineId);
  const filmStart = projectTakeStart(project, file, decoded.span);
  const gain = voiceGainDb(project.voiceLufs, decoded.lufs);
  if (!pictured) return playSolo(project, run, decoded, { key: file, label: takeLabel(file), offset, at: filmStart, kind: "solo", file: `takes/${file}` });

  const windowStart = (line?.window[0] ?? 0) / project.fps;
  const windowEnd = (line?.window[1] ?? 0) / project.fps;
  const dur = decoded.buf.duration;
  const from = Math.max(0, Math.min(windowStart - prePicture, filmStart + (voiceSpanStart(project.state.takes[file], decoded.span) ?? 0) - preVoice));
  const until = Math.max(filmStart + dur, windowEnd) + prefs().postroll;
  app().mode = "play";
  setPlaying({ kind: "take", key: file, at: filmStart, dur });
  services().setStatus("play", () => richText("playback.take", { take: takeLabel(file), gain: gainText(gain), space: spaceKey() }));
  const film = await filmSoundOnClock(project.id, from, until);
  if (!still(run, project)) return;
  await drive(run, project, "playback.failed", {
    from,
    until,
    clips: [{ at: filmStart, dur, gainDb: gain, load: async () => decoded.buf, sound: projectSound(`takes/${file}`, decoded) }, ...film.clips],
    volume: prefs().fBed,
    mute: film.hushed,
    onEnd: () => {
      if (!still(run, project)) return;
      stopPlayback();
      services().setStatus("ok", () => richText("playback.takeEnded", { take: takeName(file), enter: keyPart(text("keys.enter")), space: spaceKey() }));
    },
  });
}

// Runs the clip player; a failure stops playback and shows its reason under `failureKey`.
async function drive(run: number, project: OpenProject, failureKey: TextKey, options: PlayOptions): Promise<void> {
  try {
    await player().play({ ...options, id: project.id });
  } catch (failure) {
    if (!still(run, project)) return;
    stopPlayback();
    failed(failureKey, failure);
  }
}

interface SoloRequest {
  key: string;
  label: string;
  offset?: number;
  at?: number;
  kind: "solo" | "ready";
  // The sound's file in the project, which the native output plays itself.
  file?: string;
}

// Plays decoded audio alone at its voice level, from the offset: on the native output where
// there is one and it has the file, else straight into the page's output bus.
async function playSolo(project: OpenProject, run: number, decoded: Decoded, request: SoloRequest): Promise<void> {
  const native = picture().native;
  if (native && request.file) return playSoloNative(native, project, run, decoded, { ...request, file: request.file });
  try {
    const context = await services().audio.ensureContext();
    if (!still(run, project)) return;
    if (services().audio.silenced) throw new Error(services().audio.silenced);
    const gainDb = voiceGainDb(project.voiceLufs, decoded.lufs);
    const buf = decoded.buf;
    const source = context.createBufferSource();
    source.buffer = buf;
    const gain = context.createGain();
    gain.gain.value = 10 ** (gainDb / 20) * (buf.numberOfChannels === 1 ? Math.SQRT1_2 : 1);
    source.connect(gain);
    gain.connect(services().audio.outputBus());
    const offset = Math.min(Math.max(request.offset ?? 0, 0), buf.duration);
    const start = context.currentTime + soloLead;
    source.start(start, offset);
    solo = source;
    const record: Playing = { kind: request.kind, key: request.key, at: request.at, dur: buf.duration, ctx0: start - offset };
    source.onended = () => {
      if (playing === record) stopAndIdle();
    };
    app().mode = "play";
    setPlaying(record);
    services().setStatus("play", () => richText("playback.solo", { label: request.label, gain: gainText(gainDb), space: spaceKey() }));
  } catch (failure) {
    if (!still(run, project)) return;
    stopPlayback();
    failed("playback.failed", failure);
  }
}

// The page's own sound runs late and drops what it renders late on a busy machine, so a take
// heard alone there could end before all of it was heard; the output writes ahead of what is
// heard and ends the play once its last frame is heard. The picture stays where it is.
async function playSoloNative(native: NativePlayer, project: OpenProject, run: number, decoded: Decoded, request: SoloRequest & { file: string }): Promise<void> {
  const gainDb = voiceGainDb(project.voiceLufs, decoded.lufs);
  const dur = decoded.buf.duration;
  const record: Playing = { kind: request.kind, key: request.key, at: request.at, dur, native: true };
  app().mode = "play";
  setPlaying(record);
  services().setStatus("play", () => richText("playback.solo", { label: request.label, gain: gainText(gainDb), space: spaceKey() }));
  const offset = Math.min(Math.max(request.offset ?? 0, 0), dur);
  try {
    await native.play({
      id: project.id,
      from: offset > 0 ? offset : -soloLead,
      until: dur,
      clips: [{ at: 0, dur, gainDb, load: async () => decoded.buf, sound: projectSound(request.file, decoded) }],
      volume: 0,
      mute: true,
      steer: false,
      onEnd: () => {
        if (playing === record) stopAndIdle();
      },
    });
  } catch (failure) {
    if (!still(run, project)) return;
    stopPlayback();
    failed("playback.failed", failure);
  }
}

// Seconds into the solo buffer that plays, on the clock that plays it; none for other plays.
function soloElapsed(record: Playing): number | null {
  if (record.ctx0 !== undefined) return services().audio.context().currentTime - record.ctx0;
  if (!record.native) return null;
  const film = picture().clock.filmAt();
  return film === null ? null : Math.max(0, film);
}

export async function playUrl(url: string, key: string, label: string, offset?: number): Promise<void> {
  const project = openProject();
  if (!project || !takeModes.has(app().mode)) return;
  if (playing?.kind === "solo" && playing.key === key) return stopAndIdle();
  stopPlayback();
  const run = generation;
  let decoded: Decoded;
  try {
    decoded = await services().decoded.decoded(project.id, url);
  } catch (failure) {
    if (still(run, project)) failed("playback.failed", failure);
    return;
  }
  if (still(run, project)) await playSolo(project, run, decoded, { key, label, offset, kind: "solo" });
}

export async function playCue(lineId: string): Promise<void> {
  const project = openProject();
  const cue = project && cueOf(project, lineId);
  if (!project || !cue || !takeModes.has(app().mode)) return;
  stopPlayback();
  const run = generation;
  let decoded: Decoded;
  try {
    decoded = await services().decoded.decoded(project.id, cueUrl(project, cue));
  } catch (failure) {
    if (still(run, project)) failed("playback.failed", failure);
    return;
  }
  if (still(run, project)) await playSolo(project, run, decoded, { key: `cue:${lineId}`, label: lineId, at: cue.startFrame / project.fps, kind: "ready" });
}

export async function playScene(): Promise<void> {
  if (app().mode === "scene") return stopAndIdle();
  const project = openProject();
  const line = project && currentLine(project);
  if (!project || !project.picture || !line || (app().mode !== "idle" && app().mode !== "play")) return;
  stopPlayback();
  const run = generation;
  const pre = services().prerollSeconds();
  const from = Math.max(0, line.window[0] / project.fps - pre);
  const until = line.window[1] / project.fps + prefs().postroll;
  app().mode = "scene";
  setPlaying({ kind: "scene", window: [line.window[0] / project.fps, line.window[1] / project.fps] });
  services().setStatus("play", () => richText("playback.scene", { line: line.id, pre: formatNumber(pre), space: spaceKey() }));
  const film = await filmSoundOnClock(project.id, from, until);
  if (!still(run, project)) return;
  await drive(run, project, "playback.sceneFailed", {
    from,
    until,
    clips: film.clips,
    volume: prefs().fBed,
    mute: film.hushed,
    onEnd: () => {
      if (still(run, project)) stopAndIdle();
    },
  });
}

// The film's length in seconds: the project's frame count, else the picture's duration.
function filmSeconds(project: OpenProject): number {
  if (project.frames > 0) return project.frames / project.fps;
  const duration = picture().element.duration;
  return Number.isFinite(duration) ? duration : 0;
}

export async function playFilm(at?: number): Promise<void> {
  const project = openProject();
  if (!project || services().takeBusy()) return;
  const end = filmSeconds(project);
  const element = picture().element;
  const here = element.currentTime >= end - 0.1 ? 0 : element.currentTime;
  const from = Math.min(Math.max(at ?? here, 0), end);
  stop(false);
  const run = generation;
  app().mode = "film";
  setPlaying({ kind: "film" });
  await timelineClipsReady();
  if (!still(run, project)) return;
  const film = await filmSoundOnClock(project.id, from, end);
  if (!still(run, project)) return;
  await drive(run, project, "playback.previewFailed", {
    from,
    clips: [...timelineClips.values(), ...film.clips],
    volume: prefs().fBed,
    mute: film.hushed,
    voiceDb: prefs().fVoice,
    onEnd: () => {
      if (still(run, project)) stopAndIdle();
    },
  });
}

// In film mode the film stops where the clock is; otherwise it starts.
export function toggleFilm(): void {
  if (app().mode !== "film") return void playFilm();
  stopAndIdle();
}

export function seekFilm(t: number): void {
  const project = openProject();
  if (!project) return;
  const target = Math.min(Math.max(t, 0), Math.max(0, filmSeconds(project) - 0.05));
  if (app().mode === "film") return void playFilm(target);
  if (services().takeBusy()) return;
  if (playing) stop(false);
  services().seekPicture(target).catch(() => {});
}

// To the next line start (0.6 s before its window) more than 0.2 s ahead, or the previous one
// more than 0.4 s back; backward without one goes to the film's start.
export function pageLines(direction: 1 | -1): void {
  const project = openProject();
  if (!project) return;
  const now = nowPosition();
  const starts = project.script.lines.map((line) => Math.max(0, line.window[0] / project.fps - linePageLead)).sort((a, b) => a - b);
  if (direction === 1) {
    const next = starts.find((start) => start > now + 0.2);
    if (next !== undefined) seekFilm(next);
    return;
  }
  seekFilm(starts.filter((start) => start < now - 0.4).at(-1) ?? 0);
}

const clockModes = new Set<Mode>(["film", "scene", "rec", "rehearse"]);

export function nowPosition(): number {
  const { element, clock } = picture();
  if (playing?.at !== undefined) {
    const elapsed = soloElapsed(playing);
    if (elapsed !== null) return playing.at + elapsed;
  }
  if (clockModes.has(app().mode) || playing?.kind === "take") return clock.filmAt() ?? element.currentTime;
  return element.currentTime;
}

export function playProgress(key: string): number | null {
  if (!playing || playing.key !== key || !playing.dur) return null;
  if (playing.kind === "take") {
    const film = picture().clock.filmAt();
    return film === null ? null : (film - (playing.at ?? 0)) / playing.dur;
  }
  const elapsed = soloElapsed(playing);
  return elapsed === null ? null : elapsed / playing.dur;
}
