import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { appState } from "../../src/state/app_state";
import { prefs } from "../../src/state/prefs";
import { store } from "../../src/state/project/project_store";
import { settle } from "../audio/fakes";
import { Desk, fps, line, openFixture, resetDesk, statusText } from "./pass_rig";

beforeEach(resetDesk);
afterEach(() => {
  store.project = null;
});

// A desk with an open input and one line from 10 s to 12 s.
async function deskWithLine(picture = false): Promise<Desk> {
  openFixture([line("L1", 10, 12)], picture);
  const desk = new Desk(picture);
  await desk.capture.openInput(null);
  return desk;
}

describe("the count-in", () => {
  it("beeps at ws − 1.875, −1.25 and −0.625 with a beat of 0.625, the last higher, after a pre-roll of at least 2.275 s", async () => {
    prefs.preroll = 2;
    const desk = await deskWithLine();
    await desk.machine.startPass();
    expect(appState.mode).toBe("rec");
    // its beeps sound on the page's audio, which runs for them
    expect(desk.contextAsks).toBe(1);
    const pass = desk.machine.livePass.value!;
    expect(pass.pre).toBeCloseTo(2.275, 9);
    expect(pass.from).toBeCloseTo(10 - 2.275, 9);
    const offset = desk.filmClock.offset()!;
    const heard = desk.beeps.map((beep) => [Number(((beep.perf - offset) / 1000).toFixed(4)), beep.frequency]);
    expect(heard).toEqual([
      [8.125, 1000],
      [8.75, 1000],
      [9.375, 1500],
    ]);
    expect(desk.beeps[0].level).toBeCloseTo(10 ** (-13 / 20), 9);
  });

  it.each([
    { name: "plays the film's sound as bed clips beside the beeps, the picture's own hushed", decodes: true, hushed: true, partnered: 1 },
    { name: "leaves the film's sound to the picture where the bed does not decode", decodes: false, hushed: false, partnered: 0 },
  ])("with picture it $name", async ({ decodes, hushed, partnered }) => {
    const desk = await deskWithLine(true);
    let loads = 0;
    const bed = { at: 0, dur: 30, level: 1, load: async () => (loads++, decodes ? ({} as AudioBuffer) : Promise.reject(new Error("mix.bedUnreadable"))) };
    desk.bed = [bed];
    await desk.machine.startPass();
    expect(appState.mode).toBe("rec");
    expect(desk.prepared).toEqual([{ volume: prefs.fBed, hushed }]);
    // decoded before the picture starts, so that the film's sound starts with it
    expect(loads).toBe(1);
    expect(desk.partnered.filter((clips) => clips.includes(bed)).length).toBe(partnered);
    expect(desk.beeps.length).toBe(3);
  });

  it.each([
    { name: "counts in on the frames it shows when its play never settles", settles: false, refused: null, banner: undefined },
    { name: "whose play is refused records on, on a clock of its own, and says so", settles: true, refused: new Error("the play was refused"), banner: "The picture didn't start: the play was refused. Recording goes on." },
  ])("with picture a pass $name", async ({ settles, refused, banner }) => {
    const desk = await deskWithLine(true);
    desk.playSettles = settles;
    desk.playRefused = refused;
    await desk.machine.startPass();
    await desk.run(20);
    expect(appState.mode).toBe("rec");
    expect(appState.banner?.msg).toBe(banner);
    expect(desk.beeps.length).toBe(3);
  });

  it("places the beeps by the offset the film's sound plays by once it plays, not by the clock's smaller moves", async () => {
    const desk = await deskWithLine(true);
    await desk.machine.startPass();
    const placed = () => desk.beeps.filter((beep) => !beep.stopped).map((beep) => beep.perf);
    const first = desk.filmClock.offset()!;
    const before = placed();
    // the bed plays by the offset it was scheduled with while the clock wanders 20 ms
    desk.partnerOffset = first;
    desk.filmClock.real = first + 20;
    await desk.run(40);
    expect(placed()).toEqual(before);
    // the bed moved with a larger move of the clock: the beeps go with it
    desk.partnerOffset = first + 45;
    await desk.run(40);
    expect(placed()).toEqual(before.map((perf) => perf + 45));
  });

  it("a pass without picture runs on a clock that shows `from` 60 ms after the capture started", async () => {
    const desk = await deskWithLine();
    const started = desk.clock.now();
    await desk.machine.startPass();
    expect(desk.filmClock.filmAt(started + 60)).toBeCloseTo(desk.machine.livePass.value!.from, 9);
  });

  it("a pass that starts before the film starts the picture `startLat` ms early and learns 60 % of its error", async () => {
    openFixture([line("L1", 1, 3)], true);
    const desk = new Desk(true);
    await desk.capture.openInput(null);
    desk.pictureLatency = 120;
    prefs.startLat = 70;
    await desk.machine.startPass();
    const pass = desk.machine.livePass.value!;
    expect(pass.leader).toBe(true);
    const virtual = desk.filmClock.virtual!;
    expect(desk.picture.playedAt).toBeNull();
    await desk.run(virtual - 70 - desk.clock.now() + 20);
    expect(desk.picture.playedAt).toBe(virtual - 70);
    // the picture showed film time 0 at virtual − 70 + 120: the error is 50 ms
    expect(desk.filmClock.real! - virtual).toBe(50);
    expect(prefs.startLat).toBe(100);
    // the two beeps heard already stay; the last, not yet sounding, moves onto the real clock
    const heard = (clock: number) => (beep: { perf: number }) => ((beep.perf - clock) / 1000).toFixed(3);
    expect(desk.beeps.filter((beep) => beep.stopped).map(heard(virtual))).toEqual(["0.375"]);
    const live = desk.beeps.filter((beep) => !beep.stopped);
    expect(live.slice(0, 2).map(heard(virtual))).toEqual(["-0.875", "-0.250"]);
    expect(live.slice(2).map(heard(desk.filmClock.real!))).toEqual(["0.375"]);
    expect(live[2].frequency).toBe(1500);
  });
});

describe("a picture that presents no frames", () => {
  it("leaves a pass without the native output on a clock of its own: it runs to its end and keeps its take, marked", async () => {
    const desk = await deskWithLine(true);
    desk.filmClock.standsSince = desk.clock.now();
    void desk.machine.startPass();
    await desk.run(2500);
    expect(appState.mode).toBe("rec");
    expect(appState.banner?.msg).toBe("The picture didn't start: the picture isn't playing. Recording goes on.");
    await desk.run(3000 + 2000 + 1200 + 200);
    expect(appState.mode).toBe("idle");
    expect(desk.saved.length).toBe(1);
    const [measured] = desk.measured;
    expect(measured.pass.stalled).toBe(true);
    expect(measured.filmStart! + measured.capture.pcm.length / measured.capture.sr).toBeGreaterThan(measured.pass.we);
  });
});

describe("a pass on the native output", () => {
  async function nativeDesk(picture: boolean): Promise<Desk> {
    openFixture([line("L1", 10, 12)], picture);
    const desk = new Desk(picture, true);
    await desk.capture.openInput(null);
    return desk;
  }

  it.each([
    { name: "with picture plays the film's sound undecoded, the beeps in film time, and steers the picture", picture: true, clips: 1 },
    { name: "without picture plays the beeps in film time on the output's clock", picture: false, clips: 0 },
  ])("$name", async ({ picture, clips }) => {
    prefs.preroll = 2;
    const desk = await nativeDesk(picture);
    let loads = 0;
    const bed = { at: 0, dur: 30, level: 1, load: async () => (loads++, {} as AudioBuffer), sound: async () => ({ bed: true as const }) };
    desk.bed = [bed];
    await desk.machine.startPass();
    expect(appState.mode).toBe("rec");
    const pass = desk.machine.livePass.value!;
    expect(desk.outputPlays.length).toBe(1);
    const [played] = desk.outputPlays;
    expect(played).toMatchObject({ id: "p1", from: pass.from, volume: prefs.fBed, voiceDb: prefs.guideDb, picture });
    expect(played.clips.length).toBe(clips);
    expect(played.beeps.map((beep) => [Number(beep.at.toFixed(4)), beep.frequency, beep.duration])).toEqual([
      [8.125, 1000, 0.07],
      [8.75, 1000, 0.07],
      [9.375, 1500, 0.07],
    ]);
    expect(played.beeps[0].level).toBeCloseTo(10 ** (-13 / 20), 9);
    // nothing of the film's sound decoded in the page, nothing on the page's own sound
    expect(loads).toBe(0);
    expect(desk.prepared).toEqual(picture ? [{ volume: prefs.fBed, hushed: true }] : []);
    expect(desk.beeps).toEqual([]);
    expect(desk.partnered).toEqual([]);
    // nor does it wake the page's audio
    expect(desk.contextAsks).toBe(0);
    // the pass's clock is the output's: `from` is heard when the output says
    expect(desk.filmClock.virtual).toBeNull();
    expect(desk.filmNow()).toBeCloseTo(pass.from - desk.outputLatency / 1000, 6);
    desk.machine.cancelAction();
    expect(desk.outputStops).toBe(1);
  });

  it("cues the film's sound of the pass the current line starts, and not during a pass", async () => {
    const desk = await nativeDesk(true);
    desk.machine.cueOutput();
    expect(desk.cued.length).toBe(1);
    await desk.machine.startPass();
    expect(desk.bedSpans).toEqual(desk.cued);
    desk.machine.cueOutput();
    expect(desk.cued.length).toBe(1);
  });

  it("places the take on the audio clock the output and the capture share, whatever the page's mapping of it did", async () => {
    const desk = await nativeDesk(true);
    desk.mappingError = 1.5;
    await desk.machine.startPass();
    const offset = desk.filmClock.offset()!;
    await desk.run(4000);
    desk.machine.transportAction();
    await desk.run(20);
    const [measured] = desk.measured;
    expect(measured.filmStart).toBeCloseTo((measured.capture.atHost! - desk.hostShift - offset) / 1000, 9);
    expect(measured.capture.at - offset - (measured.capture.atHost! - desk.hostShift - offset)).toBeCloseTo(1.5, 9);
    expect(measured.pass.native).toBe(true);
  });

  it("a picture that stands from the start holds nothing up: the pass runs on the sound's clock to its end, its take placed by it, the stall said with how long", async () => {
    const desk = await nativeDesk(true);
    desk.filmClock.standsSince = desk.clock.now();
    void desk.machine.startPass();
    await desk.run(3000);
    expect(appState.mode).toBe("rec");
    expect(statusText()).toMatch(/^The picture stopped 3\.0 s ago · the take goes on, placed by the sound · /);
    const offset = desk.filmClock.offset()!;
    await desk.run(2000 + 1200 + 200);
    expect(appState.mode).toBe("idle");
    expect(desk.saved.length).toBe(1);
    const [measured] = desk.measured;
    expect(measured.filmStart).toBeCloseTo((measured.capture.atHost! - desk.hostShift - offset) / 1000, 9);
    // the take covers its line
    expect(measured.filmStart! + measured.capture.pcm.length / measured.capture.sr).toBeGreaterThan(measured.pass.we);
    expect(measured.pass.stalled).toBe(false);
    expect(appState.banner?.msg).toMatch(/^The picture stopped for 6\.\d s during the take\. The take is placed by the sound's clock\.$/);
  });

  it("a failure of the sound after the capture began keeps what was captured for Save anyway and says what happened", async () => {
    const desk = await nativeDesk(true);
    desk.outputAnswer = () => new Promise<void>((_, reject) => desk.clock.setTimeout(() => reject(new Error("the output is gone")), 1500));
    void desk.machine.startPass();
    await desk.run(1600);
    expect(appState.mode).toBe("idle");
    expect(statusText()).toMatch(/^The pass stopped: the output is gone\. 1\.\d s were recorded, nothing saved yet\.$/);
    expect(desk.closed).toEqual([]);
    const offer = appState.status.actions[0];
    expect(offer.label).toBe("Save anyway");
    offer.run();
    await desk.run(20);
    expect(desk.saved.length).toBe(1);
    expect(desk.saved[0].secs).toBeGreaterThan(1.4);
  });

  it.each([
    { name: "the key", stop: (desk: Desk) => desk.machine.transportAction(), after: 3000 },
    { name: "the pass end", stop: async (desk: Desk) => {
      while (appState.mode === "rec") await desk.run(20);
    }, after: 3000 },
  ])("a stop by $name waits for the blocks still on their way: every frame taken up to it is in the take", async ({ stop, after }) => {
    const desk = await nativeDesk(true);
    desk.backlogMs = 300;
    await desk.machine.startPass();
    await desk.run(after);
    await stop(desk);
    const stoppedAt = desk.clock.now();
    // nothing starts over the stopping pass
    await desk.machine.startPass();
    expect(desk.outputPlays).toHaveLength(1);
    await desk.run(400);
    expect(desk.saved.length).toBe(1);
    const [{ capture }] = desk.measured;
    const end = capture.at + (capture.pcm.length / capture.sr) * 1000;
    expect(Math.abs(end - stoppedAt)).toBeLessThan(1);
  });

  it("a punch-in replays its earlier passes on the native output, as the mixer takes them", async () => {
    const desk = await nativeDesk(false);
    await desk.machine.startPass();
    await desk.run(3000 + 1500);
    await desk.machine.punchIn();
    expect(appState.mode).toBe("rec");
    const pass = desk.machine.livePass.value!;
    expect(pass.native).toBe(true);
    expect(desk.partnered).toEqual([]);
    expect(desk.outputPlays.length).toBe(2);
    const [cue] = pass.cue;
    expect(desk.outputPlays[1].clips).toContain(cue);
    // The samples the mixer gets are the ones the page replays, at the output's rate.
    const sent = async (rate: number) => {
      const sound = (await cue.sound!(rate)) as { pcm: string };
      return new Float32Array(Uint8Array.from(atob(sound.pcm), (c) => c.charCodeAt(0)).buffer);
    };
    const page = (await cue.load()).getChannelData(0);
    const sr = pass.rolled[0].sr;
    expect(page.length).toBeGreaterThan(0);
    expect(Array.from(await sent(sr))).toEqual(Array.from(page));
    expect((await sent(6 * sr)).length).toBe(6 * page.length);
  });
});

interface Script {
  name: string;
  picture?: boolean;
  rehearse?: boolean;
  silent?: boolean;
  slowInput?: boolean;
  steps: ((desk: Desk) => Promise<unknown> | unknown)[];
  mode: string;
  status: string;
  saves: number;
  journalClosed: boolean;
}

const space = (desk: Desk) => desk.machine.transportAction();
const esc = (desk: Desk) => desk.machine.cancelAction();
const wait = (ms: number) => (desk: Desk) => desk.run(ms);
const start = (desk: Desk) => desk.machine.startPass();

const scripts: Script[] = [
  { name: "Space while arming cancels", slowInput: true, steps: [start, space], mode: "idle", status: "Cancelled before the start. Space to start again.", saves: 0, journalClosed: true },
  { name: "a lost microphone cancels an arming pass", slowInput: true, steps: [start, (desk) => desk.machine.inputLost()], mode: "idle", status: "Cancelled before the start. Space to start again.", saves: 0, journalClosed: true },
  { name: "a lost microphone ends a take with what it heard", steps: [start, wait(2000), (desk) => desk.machine.inputLost()], mode: "idle", status: "", saves: 1, journalClosed: false },
  { name: "a rehearsal is over on Space", rehearse: true, steps: [start, wait(1000), space], mode: "idle", status: "Rehearsal over. R for recording mode, Space to go again.", saves: 0, journalClosed: true },
  { name: "a take shorter than 0.3 s is not saved", steps: [start, wait(200), space], mode: "idle", status: "The take is shorter than 0.3 s, not saved.", saves: 0, journalClosed: true },
  { name: "Escape on a short take", steps: [start, wait(200), esc], mode: "idle", status: "Take cancelled.", saves: 0, journalClosed: true },
  { name: "Escape keeps the take for Save anyway", steps: [start, wait(2000), esc], mode: "idle", status: "Take cancelled, nothing saved.", saves: 0, journalClosed: false },
  { name: "Space saves the take", steps: [start, wait(2000), space], mode: "idle", status: "", saves: 1, journalClosed: false },
  { name: "no sound after 900 ms stops without saving", silent: true, steps: [start, wait(850)], mode: "rec", status: "", saves: 0, journalClosed: false },
  { name: "no sound at 900 ms", silent: true, steps: [start, wait(920)], mode: "idle", status: "The microphone gives no sound. Check the input in the microphone panel.", saves: 0, journalClosed: true },
  { name: "with picture the pass stops and saves after the post-roll", picture: true, steps: [start, wait(3000 + 2000 + 1200 + 200)], mode: "idle", status: "", saves: 1, journalClosed: false },
  { name: "without picture it runs on past the post-roll", steps: [start, wait(3000 + 2000 + 1200 + 200)], mode: "rec", status: "", saves: 0, journalClosed: false },
];

describe("the event scripts of a pass", () => {
  it.each(scripts)("$name", async (script) => {
    openFixture([line("L1", 10, 12)], script.picture ?? false);
    const desk = new Desk(script.picture ?? false);
    desk.level = script.silent ? null : 0.2;
    let opened: () => void = () => {};
    if (script.slowInput) desk.openInput = () => new Promise<void>((resolve) => (opened = resolve));
    else await desk.capture.openInput(null);
    appState.recMode = script.rehearse ? "rehearse" : "record";
    for (const step of script.steps) {
      const done = step(desk);
      // a start resolves only once the pass runs; the arming script presses on meanwhile
      if (!script.slowInput) await done;
    }
    opened();
    await desk.run(20);
    expect(appState.mode).toBe(script.mode);
    if (script.status) expect(statusText()).toBe(script.status);
    expect(desk.saved.length).toBe(script.saves);
    expect(desk.closed.includes("cap-1")).toBe(script.journalClosed);
    if (script.mode === "idle") expect(desk.capture.capturing()).toBe(false);
  });

  it("Save anyway saves the cancelled take while nothing else started, and the next pass ends it", async () => {
    const desk = await deskWithLine();
    await desk.machine.startPass();
    await desk.run(2000);
    desk.machine.cancelAction();
    await settle();
    const offer = appState.status.actions[0];
    expect(offer.label).toBe("Save anyway");
    offer.run();
    await desk.run(20);
    expect(desk.saved.map((take) => take.line)).toEqual(["L1"]);

    await desk.machine.startPass();
    await desk.run(2000);
    desk.machine.cancelAction();
    await settle();
    const later = appState.status.actions[0];
    await desk.machine.startPass();
    expect(desk.closed).toContain("cap-2");
    later.run();
    await desk.run(20);
    expect(desk.saved.length).toBe(1);
  });

  it("a save measures the capture with its film start on the pass clock", async () => {
    const desk = await deskWithLine();
    await desk.machine.startPass();
    const from = desk.machine.livePass.value!.from;
    await desk.run(4000);
    desk.machine.transportAction();
    await desk.run(20);
    const [measured] = desk.measured;
    // the first block arrives 20 ms after the start: 60 − 20 ms before `from`
    expect(measured.filmStart).toBeCloseTo(from - 0.04, 6);
    expect(measured.pass).toMatchObject({ line: "L1", ws: 10, we: 12, useBeeps: true, usePic: false, free: false, variant: "full" });
    expect(measured.capture.pcm.length).toBeGreaterThan(0);
  });
});

describe("the journal's film position", () => {
  it.each([
    { name: "with picture, where the take lands", picture: true, clock: "picture" },
    { name: "without picture, none, as the take has none", picture: false, clock: null },
  ])("is $name", async ({ picture, clock }) => {
    const desk = await deskWithLine(picture);
    await desk.machine.startPass();
    await desk.run(1500);
    const [place] = desk.places;
    const placed = place();
    desk.machine.transportAction();
    await desk.run(20);
    const { filmStart } = desk.measured[0];
    expect(placed).toEqual(clock === null ? null : { filmStart: Number(filmStart!.toFixed(4)), clock });
  });
});

describe("closing the window during a pass", () => {
  it("stops and saves the pass, and waits for the save", async () => {
    const desk = await deskWithLine();
    await desk.machine.startPass();
    await desk.run(2000);
    expect(await desk.machine.finishForClose(8000)).toBe(true);
    expect(desk.saved.length).toBe(1);
    expect(appState.mode).toBe("idle");
  });

  it("refuses once while the save hangs and the journal is still written, then lets go", async () => {
    const desk = await deskWithLine();
    desk.saveAnswer = () => new Promise<boolean>(() => {});
    appState.cycle = true;
    await desk.machine.startPass();
    await desk.run(2000);
    const first = desk.machine.finishForClose(8000);
    await desk.clock.advance(8000);
    expect(await first).toBe(false);
    expect(appState.banner?.msg).toBe("A take is still being written to disk. Wait a few seconds or close again; its end may then be lost.");
    expect(appState.cycle).toBe(false);
    const second = desk.machine.finishForClose(8000);
    await desk.clock.advance(8000);
    expect(await second).toBe(true);
  });
});

describe("a run of lines", () => {
  it("records three lines of one role in one pass and saves three takes", async () => {
    openFixture([line("L1", 10, 11), line("X", 11, 12, "R2"), line("L2", 12.5, 13.5), line("L3", 15, 16)], false);
    const desk = new Desk(false);
    await desk.capture.openInput(null);
    appState.selEnd = "L3";
    await desk.machine.startPass();
    const pass = desk.machine.livePass.value!;
    expect(pass.covers.map((cover) => cover.id)).toEqual(["L1", "L2", "L3"]);
    expect(pass.tag).toBe("L1 · take 1 · 3 lines");
    await desk.run(3000 + 2600);
    expect(appState.liveIx).toBe(2);
    expect(statusText()).toMatch(/^SPEAK L2, 2 of 3 · 0\.[0-9] of 1\.0 s · Space save/);
    await desk.run(1000);
    expect(statusText()).toMatch(/^REC · L3 next, 3 of 3, in [0-9.]+ s · Space save · punch-in works when recording a single line$/);
    desk.machine.transportAction();
    await desk.run(20);
    expect(desk.measured.length).toBe(1);
    expect(desk.runs).toHaveLength(1);
    expect(desk.runs[0].takes.map((take) => take.line)).toEqual(["L1", "L2", "L3"]);
    expect(desk.saved).toEqual([]);
    expect(appState.liveIx).toBeNull();
  });
});

describe("free takes", () => {
  it("make a line at the current frame and fit it to the voice after the take", async () => {
    openFixture([], false);
    const desk = new Desk(false);
    await desk.capture.openInput(null);
    appState.recMode = "free";
    await desk.machine.startPass();
    const lines = store.project!.script.lines;
    expect(lines.map((l) => l.window)).toEqual([[10 * fps, 12 * fps]]);
    await desk.run(3000);
    expect(statusText()).toMatch(/^FREE TAKE · 2\.9 s · Space save · Esc cancel$/);
    desk.machine.transportAction();
    await desk.run(20);
    const filmStart = desk.measured[0].filmStart!;
    expect(desk.saved.map((take) => take.free)).toEqual([true]);
    expect(lines[0].window).toEqual([Math.floor((filmStart + 0.5) * fps), Math.ceil((filmStart + 1.5) * fps)]);
  });

  it.each([
    ["cancelled", 2000],
    ["shorter than 0.3 s", 200],
  ])("leave no line when %s", async (_, ms) => {
    openFixture([line("L1", 2, 3)], false);
    const desk = new Desk(false);
    await desk.capture.openInput(null);
    appState.recMode = "free";
    await desk.machine.startPass();
    expect(store.project!.script.lines).toHaveLength(2);
    await desk.run(ms);
    desk.machine.cancelAction();
    await settle();
    expect(store.project!.script.lines.map((l) => l.id)).toEqual(["L1"]);
    expect(desk.saved).toEqual([]);
  });

  it("at the end of the film makes no line and says so", async () => {
    openFixture([], false);
    const desk = new Desk(false);
    store.project!.frames = 10 * fps;
    await desk.capture.openInput(null);
    appState.recMode = "free";
    await desk.machine.startPass();
    expect(appState.mode).toBe("idle");
    expect(statusText()).toBe("The film ends here. Go back a little to record.");
  });
});

describe("punch-ins", () => {
  it("replay the earlier passes up to the point and save one comp of all parts", async () => {
    const desk = await deskWithLine();
    await desk.machine.startPass();
    await desk.run(3000 + 1500);
    const t = desk.filmNow()!;
    await desk.machine.punchIn();
    const second = desk.machine.livePass.value!;
    expect(appState.mode).toBe("rec");
    expect(second.n).toBe(1);
    expect(second.punch).toBeCloseTo(t - 2, 6);
    expect(second.from).toBeCloseTo(second.punch - 3, 6);
    expect(second.useBeeps).toBe(false);
    expect(second.tag).toBe("L1 · take 1 · punch-in 1");
    expect(second.cue).toHaveLength(1);
    await desk.run(20);
    expect(statusText()).toMatch(/^PUNCH-IN · the take plays up to the point, you speak in/);
    await desk.run(5000);
    desk.machine.transportAction();
    await desk.run(20);
    expect(desk.comps).toHaveLength(1);
    expect(desk.comps[0].parts.map((part) => part.capture)).toEqual(["cap-1", "cap-2"]);
    expect(desk.saved).toEqual([]);
  });

  it("stop at 64 passes: the 64th says no punch-ins are left and the key does nothing", async () => {
    prefs.preroll = 0.5;
    const desk = await deskWithLine();
    await desk.machine.startPass();
    await desk.run(3000);
    for (let pass = 2; pass <= 64; pass++) {
      await desk.machine.punchIn();
      await desk.run(1000);
      if (pass === 63) expect(statusText()).toMatch(/ · Backspace back 2 s$/);
    }
    const last = desk.machine.livePass.value!;
    expect(last.rolled).toHaveLength(63);
    expect(statusText()).toMatch(/ · no punch-ins left$/);
    await desk.machine.punchIn();
    expect(desk.machine.livePass.value).toBe(last);
    expect(appState.mode).toBe("rec");
  }, 60_000);

  it("a punch-in that fails to start keeps what was recorded in a comp", async () => {
    const desk = await deskWithLine(true);
    await desk.machine.startPass();
    await desk.run(3000 + 1500);
    desk.picture.seek = async () => {
      throw new Error("the picture is gone");
    };
    await desk.machine.punchIn();
    expect(appState.banner?.msg).toBe("The punch-in didn't start: the picture is gone. The take is built from what was recorded.");
    await desk.run(20);
    expect(desk.comps.map((comp) => comp.parts.length)).toEqual([1]);
  });
});

describe("cycle recording", () => {
  it("starts the next pass after the gap when a save succeeded", async () => {
    const desk = await deskWithLine();
    desk.machine.toggleCycle();
    await desk.machine.startPass();
    await desk.run(2000);
    desk.machine.transportAction();
    await desk.run(1400);
    expect(appState.mode).toBe("idle");
    await desk.run(200);
    expect(appState.mode).toBe("rec");
    expect(desk.machine.livePass.value!.tag).toBe("L1 · take 1 · cycle");
  });

  it("stops when a save fails", async () => {
    const desk = await deskWithLine();
    desk.saveAnswer = async () => false;
    desk.machine.toggleCycle();
    await desk.machine.startPass();
    await desk.run(2000);
    desk.machine.transportAction();
    await desk.run(3000);
    expect(appState.cycle).toBe(false);
    expect(appState.mode).toBe("idle");
    expect(desk.saved).toHaveLength(1);
  });
});

describe("rehearsals", () => {
  it("become a kept take on R", async () => {
    const desk = await deskWithLine();
    appState.recMode = "rehearse";
    await desk.machine.startPass();
    expect(appState.mode).toBe("rehearse");
    desk.machine.rehearseKey();
    expect(appState.mode).toBe("rec");
    expect(desk.machine.livePass.value!.tag).toBe("L1 · take 1");
    await desk.run(2000);
    desk.machine.transportAction();
    await desk.run(20);
    expect(desk.saved).toHaveLength(1);
  });
});
