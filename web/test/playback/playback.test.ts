import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// The store's close unloads the window's real picture element, which the page's test
// document cannot play.
vi.mock("../../src/state/project/project_picture", () => ({ showProjectPicture: vi.fn(), unloadPicture: vi.fn() }));

import type { Clip, PlayOptions } from "../../src/audio/clip_player";
import { bedClips, filmSoundReplaced, refreshSeparation, separationState } from "../../src/playback/film_bed";
import { currentTake, extendBy, selectLine, stepLine, stepTake } from "../../src/playback/navigation";
import { nowPosition, pageLines, playFilm, playScene, playTake, playProgress, stopPlayback } from "../../src/playback/playback";
import { takeUrl } from "../../src/playback/take_audio";
import { studioUrl } from "../../src/bridge/studio_url";
import { guideClips, refreshTimelineClips, timelineClips, timelineClipsReady } from "../../src/playback/timeline_clips";
import { appState } from "../../src/state/app_state";
import { closeProject, flush, store } from "../../src/state/project/project_store";
import type { ScriptLine } from "../../src/model/script_model";
import { defaultPrefs, prefs } from "../../src/state/prefs";
import { setLang } from "../../src/texts/text";
import { roleFilter } from "../../src/state/project/role_filter";
import { answerIpc } from "../support/ipc";
import { context, decodedOf, decodedTable, picture, plays, resetEngine, seekPicture } from "./fake_engine";
import { idle, openTestProject } from "./project_fixture";

const at = (seconds: number) => Math.round(seconds * 25);
const lineAt = (id: string, from: number, to: number, roleId?: string): ScriptLine => ({ id, text: id, window: [at(from), at(to)], ...(roleId ? { roleId } : {}) });
const statusText = () => appState.status.parts.map((part) => part.text).join("");
const seeks = () => seekPicture.mock.calls.map((call) => call[0]);

beforeEach(() => {
  setLang("en");
  resetEngine();
  Object.assign(prefs, defaultPrefs());
  separationState.value = "none";
  roleFilter.ids = [];
  seekPicture.mockClear();
});
afterEach(async () => {
  stopPlayback();
  await flush().catch(() => {});
  store.project = null;
});

describe("playing a take", () => {
  // A take with no placement whose voice starts 0.42 s in, for a line at 4–6 s.
  function takeProject(picture = true) {
    const project = openTestProject({ lines: [lineAt("L1", 4, 6)], takes: ["L1-t1.wav"], picture, state: { takes: { "L1-t1.wav": { voice: [0.42, 1.5] } } } });
    decodedTable.set(takeUrl("p1", "L1-t1.wav"), decodedOf(2, { lufs: -20 }));
    return project;
  }

  it("plays against the picture from before the line to the post-roll, the voice at the window start", async () => {
    takeProject();
    await playTake("L1-t1.wav", true);
    expect(plays).toHaveLength(1);
    const [play] = plays;
    expect([play.from, play.until, play.mute]).toEqual([3, 7.2, false]);
    expect(play.clips).toHaveLength(1);
    expect(play.clips![0].at).toBeCloseTo(3.58, 9);
    expect(play.clips![0].gainDb).toBe(4);
    expect([appState.mode, appState.selTake, appState.playing]).toEqual(["play", "L1-t1.wav", { kind: "take", file: "L1-t1.wav" }]);
    expect(statusText()).toBe("Take L1-t1 with picture, at the film's voice level (4 dB) · Space stop");
    picture.clock.film = 4.58;
    expect(playProgress("L1-t1.wav")).toBeCloseTo(0.5, 9);

    play.onEnd!();
    expect(appState.mode).toBe("idle");
    expect(statusText()).toBe("Take L1-t1 played. Enter to pick it, Space for a new take.");
    expect(seeks()).toEqual([4]);
  });

  it("pressing play twice the same way stops; the other way restarts with picture", async () => {
    takeProject();
    await playTake("L1-t1.wav", true);
    await playTake("L1-t1.wav", true);
    expect([plays.length, appState.mode, appState.playing, idle.count]).toEqual([1, "idle", null, 1]);

    await playTake("L1-t1.wav", false);
    expect(context.sources).toHaveLength(1);
    expect([appState.mode, appState.playing]).toEqual(["play", { kind: "solo", file: "L1-t1.wav" }]);
    await playTake("L1-t1.wav", true);
    expect(context.sources[0].stoppedAt).not.toBeNull();
    expect([plays.length, appState.mode, appState.playing]).toEqual([2, "play", { kind: "take", file: "L1-t1.wav" }]);
  });

  it("plays alone at the voice level from the offset, clamped to the take, and follows its film position", async () => {
    takeProject(false);
    await playTake("L1-t1.wav", true, 0.5);
    const [source] = context.sources;
    expect(plays).toHaveLength(0);
    expect(source.started).toEqual({ when: 0.02, offset: 0.5 });
    const gain = context.gains.at(-1)!;
    expect(gain.gain.value).toBeCloseTo(10 ** (4 / 20) * Math.SQRT1_2, 9);
    expect(statusText()).toBe("Take L1-t1 · level matched to the film (4 dB) · Space stop");
    context.currentTime = 1.02;
    expect(nowPosition()).toBeCloseTo(3.58 + 1.5, 9);
    expect(playProgress("L1-t1.wav")).toBeCloseTo(0.75, 9);

    await playTake("L1-t1.wav", false, 9);
    expect(context.sources[1].started?.offset).toBe(2);
    context.sources[1].onended!();
    expect([appState.mode, appState.playing]).toEqual(["idle", null]);
  });

  it("plays alone on the native output where there is one, from the offset, the picture left alone, until the output says it ended", async () => {
    takeProject(false);
    const native: (PlayOptions & { steer?: boolean })[] = [];
    picture.native = { play: async (options) => void native.push(options), stop: () => {} };
    await playTake("L1-t1.wav", false, 0.5);
    expect([plays.length, context.sources.length, native.length]).toEqual([0, 0, 1]);
    const [play] = native;
    expect([play.from, play.until, play.steer]).toEqual([0.5, 2, false]);
    expect(play.clips!.map((clip) => [clip.at, clip.dur, clip.gainDb])).toEqual([[0, 2, 4]]);
    expect(await play.clips![0].sound!(48000)).toEqual({ file: "takes/L1-t1.wav" });
    expect([appState.mode, appState.playing]).toEqual(["play", { kind: "solo", file: "L1-t1.wav" }]);
    expect(statusText()).toBe("Take L1-t1 · level matched to the film (4 dB) · Space stop");
    // The output's film clock runs in the take's own seconds.
    picture.clock.film = 1.5;
    expect(nowPosition()).toBeCloseTo(3.58 + 1.5, 9);
    expect(playProgress("L1-t1.wav")).toBeCloseTo(0.75, 9);
    play.onEnd!();
    expect([appState.mode, appState.playing]).toEqual(["idle", null]);
    // From its start, after a short silence; the progress waits at 0 meanwhile.
    await playTake("L1-t1.wav", false);
    expect([native[1].from, native[1].clips![0].at]).toEqual([-0.02, 0]);
    picture.clock.film = -0.01;
    expect(playProgress("L1-t1.wav")).toBe(0);
  });

  it("shows why a take doesn't open or play, and plays nothing while recording", async () => {
    takeProject();
    await playTake("L1-t9.wav", true);
    expect(statusText()).toBe("The take didn't open: L1-t9.wav: 404".replace("L1-t9.wav", takeUrl("p1", "L1-t9.wav")));
    picture.player.failure = new Error("the picture didn't load");
    await playTake("L1-t1.wav", true);
    expect([appState.mode, statusText()]).toEqual(["idle", "Couldn't play: the picture didn't load"]);
    picture.player.failure = null;
    appState.mode = "rec";
    await playTake("L1-t1.wav", true);
    await playScene();
    await playFilm();
    expect(plays).toHaveLength(1);
    appState.mode = "idle";
  });
});

describe("the film's own sound", () => {
  it("ready stems replace the film's sound, stale ones do not, and an unreadable state counts as none", async () => {
    openTestProject({ lines: [lineAt("L1", 40, 42)] });
    prefs.noVoices = true;
    const calls = answerIpc(() => ({ json: "stale" }));
    await refreshSeparation();
    expect(calls.map((c) => [c.name, c.json])).toEqual([["separation_state", { id: "p1" }]]);
    expect([separationState.value, filmSoundReplaced()]).toEqual(["stale", false]);
    answerIpc(() => ({ json: "ready" }));
    await refreshSeparation();
    expect(filmSoundReplaced()).toBe(true);
    answerIpc(() => ({ status: 400, json: { code: "internal" } }));
    await refreshSeparation();
    expect(separationState.value).toBe("none");
  });

  it.each([
    { name: "plays the bed on the clock with the picture's own sound hushed where the bed decodes", stems: "stale" as const, decodes: true, hushed: true },
    { name: "leaves the film's sound to the picture where the bed does not decode", stems: "stale" as const, decodes: false, hushed: false },
    { name: "plays the bed where the stems replace the film's sound, decoded or not", stems: "ready" as const, decodes: false, hushed: true },
  ])("a scene $name", async ({ stems, decodes, hushed }) => {
    openTestProject({ lines: [lineAt("L1", 40, 42)] });
    prefs.noVoices = true;
    separationState.value = stems;
    answerIpc(() => (decodes ? { json: [0, 0] } : { status: 400, json: { code: "internal" } }));
    await playScene();
    expect(plays[0].mute).toBe(hushed);
    // The scene's span [37, 43.2) and no more, in one clip.
    expect(plays[0].clips!.map((clip: Clip) => [clip.at, clip.dur])).toEqual(hushed ? [[37, 6.2]] : []);
  });

  it.each([
    { stems: "ready" as const, noVoices: true },
    { stems: "none" as const, noVoices: false },
  ])("plays the film through the native output where there is one, with stems $stems", async ({ stems, noVoices }) => {
    openTestProject({ lines: [lineAt("L1", 40, 42)] });
    prefs.noVoices = noVoices;
    separationState.value = stems;
    const native: PlayOptions[] = [];
    picture.native = { play: async (options) => void native.push(options), stop: () => {} };
    answerIpc(() => ({ json: [0, 0] }));
    await playFilm();
    expect([native.length, plays.length]).toEqual([1, 0]);
    expect(await native[0].clips![0].sound!(48000)).toEqual({ bed: true, shape: noVoices ? { sep: { weight: [[0, 1]], music: 1, effects: 1, voice: 0 } } : null });
  });

  it.each([
    { stems: "ready" as const, shape: { sep: { weight: [[0, 1]], music: 0, effects: 1, voice: 1 } } },
    { stems: "none" as const, shape: null },
  ])("loads a bed clip once as two channels and has the native output play it, shaped by the switches where the stems are $stems, the last clip ending with the film", async ({ stems, shape }) => {
    openTestProject({ lines: [], film: { frames: 25 * 70 } });
    prefs.noMusic = true;
    separationState.value = stems;
    const clips = bedClips("p1", 25, 200);
    expect(clips.map((clip) => [clip.at, clip.dur])).toEqual([[25, 30], [55, 15]]);
    const calls = answerIpc(() => ({ json: [0.5, -0.5, 0.25, -0.25] }));
    const buf = await clips[1].load();
    expect(await clips[1].load()).toBe(buf);
    expect(calls.map((call) => call.json)).toEqual([{ id: "p1", from: 55 * 48000, len: 15 * 48000, layout: "stereo", shape }]);
    expect([buf.numberOfChannels, [...buf.getChannelData(0)], [...buf.getChannelData(1)]]).toEqual([2, [0.5, 0.25], [-0.5, -0.25]]);
    expect(await clips[0].sound!(48000)).toEqual({ bed: true, shape });
  });
});

describe("the film's sound of a span", () => {
  it("asks for the span alone, on whole samples that join, from a start between two samples", async () => {
    openTestProject({ lines: [] });
    const from = 100 + 0.7 / 48000;
    const clips = bedClips("p1", from, 170);
    const calls = answerIpc(() => ({ json: [0, 0] }));
    for (const clip of clips) await clip.load();
    const spans = calls.map((call) => call.json as { from: number; len: number });
    expect(spans.map(({ from, len }) => [from, len])).toEqual([[4800001, 30 * 48000], [6240001, 30 * 48000], [7680001, 10 * 48000 - 1]]);
    expect(clips.map((clip) => clip.at * 48000)).toEqual(spans.map((span) => span.from));
  });
});

describe("timeline and guide clips", () => {
  const cues = { created: "2026-12-01T10:00:00Z", cues: [{ line: "L1", take: "L1-t2.wav", file: "L1.wav", startFrame: 95, frames: 60 }] };
  const ai = [{ line: "L3", file: "ai/L3.wav", frame: 250, seconds: 1.5, gainDb: -3 }];

  function clipsProject(guideOwnLine = false) {
    const lines = [lineAt("L1", 4, 6, "R1"), lineAt("L2", 7, 9, "R2"), lineAt("L3", 10, 12, "R1"), lineAt("L4", 13, 14, "R2"), { ...lineAt("L5", 15, 16), cut: 1 }];
    const project = openTestProject({
      lines,
      takes: ["L1-t2.wav", "L2-t1.wav", "L4-t1.wav", "L5-t1.wav"],
      cues,
      film: { ai, reference: true },
      state: { lines: { L1: { star: "L1-t2.wav" }, L2: { star: "L2-t1.wav" }, L4: { star: guideOwnLine ? "L4-t1.wav" : undefined }, L5: { star: "L5-t1.wav" } }, takes: { "L2-t1.wav": { filmStart: 7.1, clock: "picture" } } },
    });
    decodedTable.set(studioUrl("p1", "processed/L1.wav"), decodedOf(2.4, { lufs: -16 }));
    decodedTable.set(takeUrl("p1", "L1-t2.wav"), decodedOf(2, { lufs: -16, span: { start: 0.2, end: 1 } }));
    decodedTable.set(takeUrl("p1", "L2-t1.wav"), decodedOf(1.8, { lufs: -18 }));
    decodedTable.set(takeUrl("p1", "L4-t1.wav"), decodedOf(1, { lufs: -16 }));
    decodedTable.set(takeUrl("p1", "L5-t1.wav"), decodedOf(1, { lufs: -16 }));
    decodedTable.set(studioUrl("p1", "ai/L3.wav"), decodedOf(1.5));
    return project;
  }
  const summary = () => [...timelineClips.values()].map((clip) => [clip.line, clip.kind, clip.at, clip.dur, clip.gainDb]);

  it("is the processed cue, else the chosen take, else the draft voice; a cut line has none", async () => {
    clipsProject();
    refreshTimelineClips();
    await timelineClipsReady();
    expect(summary()).toEqual([
      ["L1", "cue", 3.8, 2.4, 0],
      ["L2", "take", 7.1, 1.8, 2],
      ["L3", "ai", 10, 1.5, -3],
    ]);
    const kept = timelineClips.get("L2");
    prefs.fSource = "raw";
    prefs.fAi = false;
    refreshTimelineClips();
    await timelineClipsReady();
    expect(summary()).toEqual([
      ["L2", "take", 7.1, 1.8, 2],
      ["L1", "take", 3.8, 2, 0],
    ]);
    expect(timelineClips.get("L2")).toBe(kept);
  });

  it("plays the film from the picture's place with every timeline clip, the voice offset and the bed", async () => {
    clipsProject();
    refreshTimelineClips();
    prefs.fVoice = -3;
    picture.element.currentTime = 12;
    await playFilm();
    expect([plays[0].from, plays[0].voiceDb, plays[0].mute, appState.mode]).toEqual([12, -3, true, "film"]);
    expect(plays[0].clips!.slice(0, 3)).toEqual([...timelineClips.values()]);
    expect(plays[0].clips!.slice(3, 5).map((clip: Clip) => clip.at)).toEqual([12, 42]);
  });

  it("guides with the other roles' clips over the range, draft voices and the own role's previous line by preference", async () => {
    clipsProject(true);
    const lines = async (range: [number, number]) => (await guideClips("L4", range)).map((clip) => (clip as { line?: string }).line ?? "ref");
    prefs.guideRef = false;
    expect(await lines([0, 20])).toEqual(["L1"]);
    prefs.guideAi = true;
    expect(await lines([0, 20])).toEqual(["L1", "L3"]);
    expect(await lines([9.5, 20])).toEqual(["L3"]);
    prefs.guideOwn = true;
    expect(await lines([0, 20])).toEqual(["L1", "L2", "L3"]);
  });

  it("the reference guide for a 20-minute range covers only its first 600 s, as raw floats", async () => {
    clipsProject();
    const samples = new Float32Array([0.25, -0.5, 0.125]);
    const asked: unknown[] = [];
    vi.stubGlobal("fetch", async (url: string, init: RequestInit) => {
      asked.push([url, JSON.parse(init.body as string)]);
      return new Response(samples.buffer, { headers: { "content-type": "application/octet-stream" } });
    });
    const reference = (await guideClips("L2", [60, 1260])).at(-1)!;
    expect([reference.at, reference.dur]).toEqual([60, 600]);
    const buf = await reference.load();
    expect(asked).toEqual([["ipc://localhost/reference_audio", { id: "p1", from: 60, to: 660 }]]);
    expect([buf.numberOfChannels, buf.sampleRate, [...buf.getChannelData(0)]]).toEqual([1, 48000, [0.25, -0.5, 0.125]]);
    await (await guideClips("L2", [60, 1260])).at(-1)!.load();
    expect(asked).toHaveLength(1);
  });
});

describe("navigation", () => {
  function navProject() {
    const lines = [lineAt("A", 10, 12, "R1"), lineAt("B", 20, 22, "R2"), lineAt("C", 30, 32, "R1"), lineAt("D", 40, 42, "R2")];
    return openTestProject({ lines, roles: [{ id: "R1", name: "Ann" }, { id: "R2", name: "Bo" }], takes: ["A-t1.wav", "A-t3.wav", "A-t2.wav", "C-t1.wav"], state: { lines: { C: { star: "C-t1.wav" } } } });
  }

  it("steps through the usable lines of the role filter and extends the selection the same way", () => {
    navProject();
    roleFilter.ids = ["R1"];
    stepLine(1);
    expect([appState.lineIx, appState.selTake]).toEqual([2, "C-t1.wav"]);
    stepLine(1);
    expect(appState.lineIx).toBe(2);
    extendBy(-1);
    expect(appState.selEnd).toBe("A");
    extendBy(1);
    expect(appState.selEnd).toBe(null);
    roleFilter.ids = [];
    stepLine(1);
    expect(appState.lineIx).toBe(3);
  });

  it("selects a line clamped to the script, its pick or else its newest take, and cues the picture", () => {
    navProject();
    selectLine(-4);
    expect([appState.lineIx, appState.selTake, currentTake()]).toEqual([0, "A-t3.wav", "A-t3.wav"]);
    expect(idle.count).toBe(1);
    expect(seeks()).toEqual([10]);
    appState.mode = "rec";
    selectLine(3);
    expect(appState.lineIx).toBe(0);
    appState.mode = "idle";
  });

  it("steps through the takes newest first, clamped at both ends", () => {
    navProject();
    selectLine(0);
    const walk = ([-1, 1, 1, 1] as const).map((direction) => (stepTake(direction), appState.selTake));
    expect(walk).toEqual(["A-t3.wav", "A-t2.wav", "A-t1.wav", "A-t1.wav"]);
  });

  it("pages the film to the line starts before and after the position", () => {
    navProject();
    const page = (from: number, direction: 1 | -1) => {
      picture.element.currentTime = from;
      seekPicture.mockClear();
      pageLines(direction);
      return seeks()[0];
    };
    expect(page(9.3, 1)).toBe(19.4);
    expect(page(39.5, 1)).toBeUndefined();
    expect(page(19.7, -1)).toBe(9.4);
    expect(page(9.6, -1)).toBe(0);
  });
});

describe("a closing project", () => {
  it("stops what plays and forgets the stems' state and the timeline's clips", async () => {
    openTestProject({ lines: [lineAt("L1", 4, 6)], takes: ["L1-t1.wav"], state: { lines: { L1: { star: "L1-t1.wav" } } } });
    decodedTable.set(takeUrl("p1", "L1-t1.wav"), decodedOf(2));
    refreshTimelineClips();
    await timelineClipsReady();
    separationState.value = "ready";
    await playTake("L1-t1.wav", true);
    expect([timelineClips.size, appState.mode]).toEqual([1, "play"]);
    const stops = picture.player.stops;
    expect(await closeProject()).toBe(true);
    expect([store.project, appState.mode, appState.playing, separationState.value, timelineClips.size]).toEqual([null, "idle", null, "none", 0]);
    expect(picture.player.stops).toBeGreaterThan(stops);
  });
});
