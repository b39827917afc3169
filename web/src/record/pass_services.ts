// Everything a recording pass reaches outside itself, given as one object so that the state
// machine runs the same against the real engines and against stand-ins.
import type { CaptureResult } from "../audio/capture_engine";
import type { Clip, SoundOnClock } from "../audio/clip_player";
import type { Clock } from "../audio/clock";
import type { JournalSink } from "../audio/journal_streamer";
import type { OutputBeep } from "../audio/native_output";
import type { PassTiming } from "../monitor/cue_visual";
import type { ScriptLine } from "../model/script_model";
import type { appState, setStatus, showBanner, takeBusy } from "../state/app_state";
import type { beatSeconds, countInSeconds, prerollSeconds } from "../state/count_in";
import type { prefs } from "../state/prefs";
import type { store } from "../state/project/project_store";
import type { FilmPlace } from "../saving/journal";
import type { CompPart } from "../saving/save_take";
import type { MeasuredPass, TakeRecord } from "../saving/take_record";

// The picture clock as a pass reads and sets it (offsets in performance milliseconds).
export interface PassClock {
  coarse: boolean;
  reset(): void;
  setVirtual(offset: number): void;
  offset(): number | null;
  filmAt(perf?: number): number | null;
  perfAt(t: number): number | null;
  stalled(): boolean;
  // How long the picture has stood, in ms; 0 while it plays.
  stalledFor(): number;
  nextFrame(signal?: AbortSignal): Promise<void>;
}

export interface PassPicture {
  readonly duration: number;
  readonly ended: boolean;
  // Sets the film sound for a pass: its level, and silenced when `replaced`.
  prepare(volume: number, replaced: boolean): void;
  hushOff(): void;
  seek(t: number): Promise<void>;
  play(): Promise<void>;
  pause(): void;
}

export interface BeepHandle {
  at: number; // performance time it sounds
  stop(): void;
}

export interface PassCapture {
  isOpen(): boolean;
  rate(): number;
  openRemembered(): Promise<boolean>;
  start(owner: object, sink: JournalSink | null): number;
  stop(owner: object): CaptureResult | null;
  // Resolves once the capture holds every sample taken up to now (see CaptureEngine.reach).
  reach(owner: object): Promise<void>;
  frames(owner: object): number;
  peak(owner: object): number;
  // The running capture's waveform so far and the performance time of its first sample.
  livePeaks(owner: object): { peaks: Float32Array; at: number; atHost: number | null } | null;
}

// The native output as a pass plays on it: the pass's sounds and its beeps in film time, the
// film clock following the output from the play on, the picture steered to it with `picture`.
export interface PassOutput {
  play(options: { id: string; from: number; clips: Clip[]; beeps: OutputBeep[]; volume: number; voiceDb: number; picture: boolean; signal: AbortSignal }): Promise<void>;
  stop(): void;
  // The film second the play heard now puts at a host time (ms on the audio clock); none with
  // no play. A capture's first frame, stamped on that clock, is placed by it.
  filmAtHost(host: number): number | null;
  // Opens the output and has it decode the film's sound of [from, until) ahead of the pass.
  cue(id: string, from: number, until: number): void;
}

export interface PassServices {
  // The window's state, the settings and the open project, read and set in place.
  app: typeof appState;
  prefs: typeof prefs;
  store: typeof store;
  setStatus: typeof setStatus;
  showBanner: typeof showBanner;
  takeBusy: typeof takeBusy;
  // The count-in of the settings; the pre-roll without a session's own is the preference's.
  countIn: { beatSeconds: typeof beatSeconds; countInSeconds: typeof countInSeconds; prerollSeconds: typeof prerollSeconds };
  clock: Clock;
  // Calls `run` every display frame until the answered function is called.
  everyFrame(run: () => void): () => void;
  newId(): string;
  audio: {
    silenced(): string;
    hasContext(): boolean;
    ensureContext(): Promise<void>;
    beep(perf: number, frequency: number, seconds: number, level: number): BeepHandle | null;
    buffer(samples: Float32Array, rate: number): AudioBuffer;
  };
  capture: PassCapture;
  picture: PassPicture | null; // none without a film
  filmClock: PassClock;
  // Inside the desktop shell; none in a plain browser.
  output: PassOutput | null;
  partners: {
    play(options: { from: number; clips: Clip[]; voiceDb: number; signal: AbortSignal }): Promise<void>;
    stop(): void;
    // Where the partners heard now play film time 0, in performance time; none while none plays.
    playingOffset(): number | null;
  };
  // Lines of the open project.
  lines: {
    flushSaves(): Promise<void>;
    addFreeLine(frame: number): ScriptLine | null;
    dropLine(id: string): void;
    refitLine(id: string, startFrame: number, endFrame: number): void;
    toggleShort(id: string): void;
  };
  screen: {
    setClass(kind: "rec" | "rehearse" | null): void;
    setTag(tag: string): void;
    showCue(timing: PassTiming | null, t: number): void;
  };
  savePrefs(): void;
  playback: {
    stop(): void;
    position(): number; // the film time shown now
    playTake(file: string, withPicture: boolean): Promise<void>;
    currentTake(): string | null;
    guideClips(lineId: string, range: [number, number]): Promise<Clip[]>;
    filmSoundOnClock(project: string, from: number, to: number): Promise<SoundOnClock>;
    // The film's sound of [from, to) as clips the native output plays, nothing loaded yet.
    filmSoundClips(project: string, from: number, to: number): Clip[];
    cueLine(): void;
  };
  saving: {
    memoryFullMb(): number | null;
    journalSink(head: { capture: string; project: string; line: string; rate: number; textKey: string; rev: number; variant: string }, place: () => FilmPlace | null): JournalSink;
    closeJournal(capture: string, after?: Promise<unknown>): void;
    journalOpen(capture: string): boolean;
    measureTake(pass: MeasuredPass, capture: CaptureResult, filmStart: number | null, coarse: boolean): Promise<TakeRecord>;
    splitRun(pass: MeasuredPass, capture: CaptureResult, filmStart: number | null, coarse: boolean): Promise<TakeRecord[]>;
    saveTake(take: TakeRecord): Promise<boolean>;
    saveRun(project: string, passJournal: Promise<unknown>, takes: TakeRecord[]): Promise<boolean>;
    saveComp(comp: { project: string; line: string; usePic: boolean; parts: CompPart[] }): Promise<boolean>;
  };
}
