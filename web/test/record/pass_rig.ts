// A recording desk for the pass machine: a settable clock, a film clock with a picture that
// shows its frames some milliseconds late, the real capture engine fed by a fake input, and
// saving and line services that record what they were given.
import { CaptureEngine, type CaptureResult } from "../../src/audio/capture_engine";
import { bedOnClock, type Clip } from "../../src/audio/clip_player";
import { engineFailure } from "../../src/audio/failures";
import type { InputInfo } from "../../src/audio/input_engine";
import { PassMachine } from "../../src/record/pass_machine";
import type { PassClock, PassOutput, PassPicture, PassServices } from "../../src/record/pass_services";
import type { MeasuredPass, TakeRecord } from "../../src/saving/take_record";
import type { FilmPlace } from "../../src/saving/journal";
import type { CompPart } from "../../src/saving/save_take";
import { appState } from "../../src/state/app_state";
import { defaultPrefs, prefs } from "../../src/state/prefs";
import type { OpenProject } from "../../src/state/project/open_project";
import { store } from "../../src/state/project/project_store";
import { sortLines, type ScriptLine } from "../../src/model/script_model";
import { FakeClock, settle } from "../audio/fakes";
import { windowState } from "../support/window_state";
import { DeskEngine } from "./desk_engine";

export const fps = 25;
export const rate = 8000;
const frameMs = 20;

// A quiet input at 8 kHz, so that long punch-in series stay small.
class SlowDesk extends DeskEngine {
  async open(device: string | null): Promise<InputInfo> {
    return { ...(await super.open(device)), rate, streamRate: rate };
  }
}

class DeskFilmClock implements PassClock {
  coarse = false;
  virtual: number | null = null;
  real: number | null = null;
  // Since when the picture presents no frames (a stall), none while it does.
  standsSince: number | null = null;
  constructor(private readonly clock: FakeClock) {}
  reset() {
    this.virtual = null;
    this.real = null;
  }
  setVirtual(offset: number) {
    this.virtual = offset;
  }
  offset() {
    return this.real ?? this.virtual;
  }
  filmAt(perf = this.clock.now()) {
    const offset = this.offset();
    return offset === null ? null : (perf - offset) / 1000;
  }
  perfAt(t: number) {
    const offset = this.offset();
    return offset === null ? null : t * 1000 + offset;
  }
  stalled() {
    return this.stalledFor() > 0;
  }
  stalledFor() {
    const stood = this.standsSince === null ? 0 : this.clock.now() - this.standsSince;
    return stood > 250 ? stood : 0;
  }
  // A picture that does not play presents no frames; one that stands lets the wait for its
  // next frame fail after 2 s, as the picture clock does.
  nextFrame(): Promise<void> {
    if (this.standsSince !== null) return new Promise<void>((_, reject) => this.clock.setTimeout(() => reject(engineFailure("pictureStalled")), 2000));
    return this.real !== null ? Promise.resolve() : new Promise<void>(() => {});
  }
}

export interface Beeped {
  perf: number;
  frequency: number;
  level: number;
  stopped: boolean;
}

export function line(id: string, from: number, to: number, roleId?: string): ScriptLine {
  return { id, text: `words of ${id}`, window: [Math.round(from * fps), Math.round(to * fps)], ...(roleId ? { roleId } : {}) };
}

export function openFixture(lines: ScriptLine[], picture: boolean): OpenProject {
  const project = {
    id: "p1",
    project: { title: "Film", kind: "film", created: "" },
    script: { lines, roles: [], revisions: [] },
    film: picture ? { rate: { num: fps, den: 1 } } : null,
    state: { lines: {}, takes: {} },
    takes: [],
    trash: [],
    processed: [],
    picture,
    fps,
    frames: 60 * fps,
  } as unknown as OpenProject;
  store.project = project;
  return project;
}

export function resetDesk(): void {
  Object.assign(prefs, defaultPrefs());
  Object.assign(appState, { screen: "studio", view: "rec", mode: "idle", recMode: "record", cycle: false, lineIx: 0, selEnd: null, liveIx: null, banner: null });
  appState.status = { kind: "idle", parts: [], icon: "info", actions: [] };
}

export const statusText = () => appState.status.parts.map((part) => part.text).join("");

export class Desk {
  readonly clock = new FakeClock();
  readonly filmClock = new DeskFilmClock(this.clock);
  readonly input = new SlowDesk();
  readonly capture = new CaptureEngine(this.input, { now: () => this.clock.now(), hasContext: () => true, userLatencyMs: () => 0, nextFrame: async () => {} });
  // The level the microphone gives, or none for a silent input that sends no samples.
  level: number | null = 0.2;
  // How many ms after its start the picture shows its first frame; whether its play's
  // promise settles, or why the play is refused.
  pictureLatency = 70;
  playSettles = true;
  playRefused: Error | null = null;
  beeps: Beeped[] = [];
  journals: string[] = [];
  // What each journal's head would record of the film position when it opened now.
  places: (() => FilmPlace | null)[] = [];
  closed: string[] = [];
  measured: { pass: MeasuredPass; capture: CaptureResult; filmStart: number | null }[] = [];
  saved: TakeRecord[] = [];
  runs: { project: string; takes: TakeRecord[] }[] = [];
  comps: { line: string; parts: CompPart[] }[] = [];
  saveAnswer: () => Promise<boolean> = async () => true;
  openInput: () => Promise<void> = async () => void (await this.capture.openInput(null));
  played: number[] = [];
  // The film's sound as bed clips (none by default), whether they decode, what the picture
  // was prepared with and what the partners played.
  bed: Clip[] = [];
  prepared: { volume: number; hushed: boolean }[] = [];
  partnered: Clip[][] = [];
  // The offset the partners heard now play by, none while none plays.
  partnerOffset: number | null = null;
  // With the native output: its plays, its stops, and how long after a play's answer the
  // play's start is heard (the film clock then follows it).
  outputPlays: Parameters<PassOutput["play"]>[0][] = [];
  // How the output answers a play once it has started it (a failure of the sound: rejects).
  outputAnswer: () => Promise<void> = async () => {};
  outputStops = 0;
  // How often a pass asked for the page's audio to run.
  contextAsks = 0;
  outputLatency = 30;
  // The audio clock runs `hostShift` ms ahead of the page's; the page's mapping of it, as
  // sampled when the first block came, is `mappingError` ms off the one the stop reads.
  hostShift = 5000;
  mappingError = 0;
  // How late the microphone's blocks reach the page (a busy page's backlog), in ms.
  backlogMs = 0;
  // The spans of the film's sound cued ahead, and those the passes played.
  cued: [string, number, number][] = [];
  bedSpans: [string, number, number][] = [];
  private frames: (() => void)[] = [];
  private f0 = 0;
  private ids = 0;
  readonly machine: PassMachine;
  readonly services: PassServices;
  readonly picture: PassPicture & { playedAt: number | null };

  constructor(withPicture: boolean, native = false) {
    const desk = this;
    const output: PassOutput = {
      play: async (options) => {
        desk.outputPlays.push(options);
        desk.filmClock.real = desk.clock.now() + desk.outputLatency - options.from * 1000;
        await desk.outputAnswer();
      },
      stop: () => void desk.outputStops++,
      filmAtHost: (host) => (desk.filmClock.real === null ? null : (host - desk.hostShift - desk.filmClock.real) / 1000),
      cue: (id, from, until) => void desk.cued.push([id, from, until]),
    };
    const picture = {
      duration: 60,
      ended: false,
      paused: true,
      currentTime: 0,
      playedAt: null as number | null,
      prepare(volume: number, hushed: boolean) {
        desk.prepared.push({ volume, hushed });
      },
      hushOff() {},
      async seek(t: number) {
        picture.currentTime = t;
      },
      play() {
        if (desk.playRefused) return Promise.reject(desk.playRefused);
        picture.paused = false;
        picture.playedAt = desk.clock.now();
        desk.filmClock.real = desk.clock.now() + desk.pictureLatency - picture.currentTime * 1000;
        // the web view at times never settles the play of a picture that plays
        return desk.playSettles ? Promise.resolve() : new Promise<void>(() => {});
      },
      pause() {
        picture.paused = true;
      },
    };
    this.picture = picture;
    const services: PassServices = {
      ...windowState,
      clock: this.clock,
      everyFrame: (run) => {
        this.frames.push(run);
        return () => (this.frames = this.frames.filter((f) => f !== run));
      },
      newId: () => `cap-${++this.ids}`,
      audio: {
        silenced: () => "",
        hasContext: () => true,
        ensureContext: async () => {
          this.contextAsks++;
        },
        beep: (perf, frequency, _seconds, level) => {
          const beep: Beeped = { perf, frequency, level, stopped: false };
          this.beeps.push(beep);
          return { at: perf, stop: () => (beep.stopped = true) };
        },
        buffer: (samples: Float32Array) => ({ getChannelData: () => samples }) as unknown as AudioBuffer,
      },
      capture: {
        isOpen: () => this.capture.info !== null,
        rate: () => this.capture.info?.rate ?? rate,
        openRemembered: async () => {
          await this.openInput();
          return this.capture.info !== null;
        },
        start: (owner, sink) => this.capture.startCapture(owner, sink, false),
        stop: (owner) => this.capture.stopCapture(owner),
        reach: (owner) => this.capture.reach(owner),
        frames: (owner) => this.capture.capturedFrames(owner),
        peak: (owner) => this.capture.capturePeak(owner),
        livePeaks: (owner) => this.capture.livePeaks(owner),
      },
      picture: withPicture ? picture : null,
      filmClock: this.filmClock,
      output: native ? output : null,
      partners: {
        play: async ({ clips }) => void this.partnered.push(clips ?? []),
        stop: () => {},
        playingOffset: () => this.partnerOffset,
      },
      lines: {
        flushSaves: async () => {},
        addFreeLine: (frame) => {
          const project = store.project!;
          if (frame >= project.frames) return null;
          const added: ScriptLine = { id: `F${++this.ids}`, text: "", window: [frame, frame + 2 * fps] };
          project.script.lines.push(added);
          sortLines(project.script.lines);
          appState.lineIx = project.script.lines.indexOf(added);
          return added;
        },
        dropLine: (id) => {
          const project = store.project!;
          project.script.lines = project.script.lines.filter((l) => l.id !== id);
        },
        refitLine: (id, start, end) => {
          const found = store.project!.script.lines.find((l) => l.id === id);
          if (found) found.window = [start, end];
        },
        toggleShort: () => {},
      },
      screen: { setClass: () => {}, setTag: () => {}, showCue: () => {} },
      savePrefs: () => {},
      playback: {
        stop: () => {},
        position: () => 10,
        playTake: async () => {},
        currentTake: () => null,
        guideClips: async () => [],
        filmSoundOnClock: () => bedOnClock(this.bed, false),
        filmSoundClips: (id, from, to) => (this.bedSpans.push([id, from, to]), this.bed),
        cueLine: () => {},
      },
      saving: {
        memoryFullMb: () => null,
        journalSink: (head, place) => {
          this.journals.push(head.capture);
          this.places.push(place);
          return { send: async () => {}, failed: () => {} };
        },
        closeJournal: (capture) => void this.closed.push(capture),
        journalOpen: (capture) => this.journals.includes(capture) && !this.closed.includes(capture),
        measureTake: async (pass, capture, filmStart) => {
          this.measured.push({ pass, capture, filmStart });
          return this.take(pass.line, capture, filmStart, pass.free);
        },
        splitRun: async (pass, capture, filmStart) => {
          this.measured.push({ pass, capture, filmStart });
          return pass.covers.map((cover) => this.take(cover.id, capture, filmStart, false));
        },
        saveTake: async (take) => {
          this.saved.push(take);
          const ok = await this.saveAnswer();
          appState.mode = "idle";
          return ok;
        },
        saveRun: async (project, _journal, takes) => {
          this.runs.push({ project, takes });
          appState.mode = "idle";
          return this.saveAnswer();
        },
        saveComp: async (comp) => {
          this.comps.push({ line: comp.line, parts: comp.parts });
          appState.mode = "idle";
          return this.saveAnswer();
        },
      },
    };
    this.machine = new PassMachine(services);
    this.services = services;
  }

  private take(lineId: string, capture: CaptureResult, filmStart: number | null, free: boolean): TakeRecord {
    const secs = capture.pcm.length / capture.sr;
    return { s: "p1", line: lineId, meta: { filmStart, voice: [0.5, 1.5] } as TakeRecord["meta"], pcm: capture.pcm, sr: capture.sr, secs, capture: "", journaled: capture.journaled, clipped: 0, free };
  }

  // Time goes on in display frames of 20 ms; the microphone sends a block every frame.
  async run(ms: number): Promise<void> {
    for (let done = 0; done < ms; done += frameMs) {
      await this.clock.advance(frameMs);
      if (this.level !== null && this.capture.info) {
        const frames = (rate * frameMs) / 1000;
        this.input.onBlock!({ epoch: this.input.epoch, f0: this.f0, rate, at: this.clock.now() + this.mappingError - this.backlogMs, host: this.clock.now() + this.hostShift - this.backlogMs, domain: "native-host", gap: false, pcm: [new Float32Array(frames).fill(this.level)] });
        this.f0 += frames;
      }
      for (const frame of [...this.frames]) frame();
      await settle();
    }
  }

  // Film time now on the pass's clock.
  filmNow(): number | null {
    return this.filmClock.filmAt();
  }
}
