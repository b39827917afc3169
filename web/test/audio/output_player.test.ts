import { describe, expect, it } from "vitest";
import type { Clip } from "../../src/audio/clip_player";
import { NativeOutput, type OutputSound } from "../../src/audio/native_output";
import { OutputPlayer, type OutputPlayOptions } from "../../src/audio/output_player";
import { FakeClock, settle } from "./fakes";
import { endedMessage, FakeOutput } from "./output_fake";

const fileOf = (clip: object) => ("file" in clip ? clip.file : null);

function rig(silenced = "") {
  const clock = new FakeClock();
  const host = new FakeOutput(clock);
  const output = new NativeOutput(host);
  const player = new OutputPlayer({ output, timers: clock, silenced: () => silenced });
  // Moves on by `ms`, the output sending its clock every 100 ms.
  const run = async (ms: number) => {
    for (let left = ms; left > 0; left -= 100) {
      await clock.advance(Math.min(100, left));
      host.tick();
    }
  };
  const start = async (options: Partial<OutputPlayOptions>) => {
    await player.play({ id: "p1", from: 0, ...options });
    await settle();
  };
  return { clock, host, output, player, run, start };
}

const take = (at: number, dur: number, extra: Partial<Clip> = {}, file = `takes/L${at}-t1.wav`): Clip => ({
  at,
  dur,
  load: async () => {
    throw new Error("the native output loads its own files");
  },
  sound: async () => ({ file }),
  ...extra,
});

const bed = (at: number, dur: number): Clip => ({ ...take(at, dur), level: 1, sound: async (): Promise<OutputSound> => ({ bed: true }) });

// A sound that is known only once `release` is called.
function slowSound(file: string) {
  let release: () => void = () => {};
  const sound = () => new Promise<OutputSound>((resolve) => (release = () => resolve({ file })));
  return { sound, release: () => release() };
}

describe("clip player on the native output", () => {
  it("sends a clip begun in the past at its film time, so the mixer plays it from where the film is, and leaves out one already over", async () => {
    const r = rig();
    await r.start({ from: 10, clips: [take(2, 3), take(8, 5), take(8, 2), take(10.5, 1), take(30, 1)] });
    const play = r.host.current()!;
    expect(play.request.from).toBe(10);
    expect(play.heard.map((h) => [fileOf(h.clip), h.clip.at, h.heardFrom - h.clip.at])).toEqual([
      ["takes/L8-t1.wav", 8, 2],
      ["takes/L10.5-t1.wav", 10.5, -0.5],
    ]);
  });

  it("adds a clip to come once the film clock is within 10 s of it, and one whose sound came late from where the film then is", async () => {
    const r = rig();
    const late = slowSound("takes/late.wav");
    const over = slowSound("takes/over.wav");
    await r.start({ from: 0, clips: [take(9.9, 1), take(10.35, 1), take(20, 1), take(12, 5, { sound: late.sound }), take(12, 1, { sound: over.sound })] });
    expect(r.host.current()!.heard.map((h) => h.clip.at)).toEqual([9.9]);
    await r.run(600);
    expect(r.host.edits.map((e) => e.edit.add!.map((c) => c.at))).toEqual([[10.35]]);
    // At film 2.44 s the two clips at 12 s are due; their sounds come at film 13.44 s (film 0 is
    // heard 60 ms after the play's answer).
    await r.run(1900);
    await r.run(11000);
    late.release();
    over.release();
    await settle();
    const heard = r.host.current()!.heard;
    const lateOne = heard.find((h) => fileOf(h.clip) === "takes/late.wav")!;
    expect(lateOne.heardFrom - lateOne.clip.at).toBeCloseTo(1.44, 6);
    expect(heard.some((h) => fileOf(h.clip) === "takes/over.wav")).toBe(false);
    expect(heard.map((h) => h.clip.at)).toContain(20);
  });

  it.each([
    ["gainDb with the voice bus", { gainDb: -6 }, -10, -16],
    ["a level in place of gainDb", { gainDb: -6, level: 0.5 }, -10, 20 * Math.log10(0.5) - 10],
    ["no gain", {}, 0, 0],
  ])("sends a voice at %s", async (_, extra, voiceDb, expected) => {
    const r = rig();
    await r.start({ from: 0, clips: [take(0.5, 1, extra)], voiceDb });
    expect(r.host.current()!.request.clips[0].gainDb).toBeCloseTo(expected, 9);
  });

  it("plays the bed under the play's volume, clamped, and its mute, outside the voice bus", async () => {
    const r = rig();
    await r.start({ from: 3, clips: [bed(0, 30), take(4, 1)], volume: 1.7, mute: true, voiceDb: -6 });
    const { request } = r.host.current()!;
    expect([request.volume, request.mute]).toEqual([1, true]);
    expect(request.clips.map((c) => ["bed" in c, c.gainDb])).toEqual([[true, 0], [false, -6]]);
  });

  it("sends the beeps of the play's span with it", async () => {
    const r = rig();
    const beep = (at: number) => ({ at, frequency: 1000, duration: 0.07, level: 0.22 });
    await r.start({ from: 1, until: 5, beeps: [beep(0.5), beep(0.95), beep(1.5), beep(5)] });
    expect(r.host.current()!.request.beeps.map((b) => b.at)).toEqual([0.95, 1.5]);
  });

  it("drops what comes late: a play stopped while its sounds load, a play answered after its stop, a load after the stop", async () => {
    const r = rig();
    const slow = slowSound("takes/a.wav");
    const first = r.player.play({ id: "p1", from: 0, clips: [take(0, 1, { sound: slow.sound })] });
    await settle();
    r.player.stop();
    slow.release();
    await first;
    expect(r.host.plays).toEqual([]);

    r.host.holdPlays = true;
    const second = r.player.play({ id: "p1", from: 0 });
    await settle();
    r.player.stop();
    r.host.releasePlays();
    await second;
    expect(r.host.stops).toEqual([r.host.plays[0].token]);

    r.host.holdPlays = false;
    const later = slowSound("takes/b.wav");
    await r.start({ from: 0, clips: [take(15, 1, { sound: later.sound })] });
    await r.run(5200);
    r.player.stop();
    later.release();
    await settle();
    expect(r.host.edits).toEqual([]);
  });

  it("ends at `until` by the film clock, and on the output's end of the play, once each", async () => {
    const r = rig();
    const ends: string[] = [];
    await r.start({ from: 2, until: 3, onEnd: () => ends.push("until") });
    const token = r.host.current()!.token;
    await r.run(900);
    expect(ends).toEqual([]);
    await r.run(300);
    expect(ends).toEqual(["until"]);
    expect(r.host.stops).toEqual([token]);
    await r.start({ from: 0, onEnd: () => ends.push("ended") });
    const second = r.host.current()!.token;
    r.host.message(endedMessage(r.host.epoch, token));
    expect(ends).toEqual(["until"]);
    r.host.message(endedMessage(r.host.epoch, second));
    await r.run(200);
    expect(ends).toEqual(["until", "ended"]);
  });

  it("refuses to play while the output is silenced", async () => {
    const r = rig("the headphones are gone");
    await expect(r.player.play({ id: "p1", from: 0 })).rejects.toThrow("the headphones are gone");
    expect(r.host.plays).toEqual([]);
  });

  it("places a moment near the play's start from its answer, and one near now from the newest clock, on a device a little fast", async () => {
    const r = rig();
    await r.start({ from: 2, clips: [take(0, 20)] });
    const started = r.host.current()!.host;
    await r.run(10000);
    // Ten seconds on, the device's frames ran 0.01 % ahead of the host clock: the clock puts
    // the film 1 ms further on than the nominal rate from the start would.
    r.host.tick(-1);
    const now = r.clock.now() + r.host.hostAhead;
    expect(r.output.filmAtHost(started + 100)).toBeCloseTo(2.1, 9);
    expect(r.output.filmAtHost(now)! - r.output.filmAtHost(started + 100)!).toBeCloseTo((now - started - 100 + 1) / 1000, 9);
    expect(r.output.filmAtHost(now - 200)).toBeCloseTo(r.output.filmAtHost(now)! - 0.2, 9);
  });

  it("keeps every sound on its film frame when the output's clock moves: only the clock's host times follow", async () => {
    const r = rig();
    await r.start({ from: 0, clips: [take(0, 20), take(5, 1)] });
    await r.run(1000);
    const before = r.output.filmAt(r.clock.now())!;
    expect(before).toBeCloseTo(0.94, 2);
    // An underflow: the clock now says the film is heard 30 ms later than it was.
    r.host.tick(30, 1);
    expect(r.output.filmAt(r.clock.now())! - before).toBeCloseTo(-0.03, 6);
    expect(r.output.underflows).toBe(1);
    expect(r.host.edits).toEqual([]);
    expect(r.host.current()!.heard.map((h) => [h.clip.at, h.heardFrom])).toEqual([[0, 0], [5, 0]]);
  });
});
