import { beforeEach, describe, expect, it } from "vitest";
import type { Clip } from "../../src/audio/clip_player";
import type { OutputGroups } from "../../src/audio/native_output";
import { clipMixing, mixGroups } from "../../src/mix/mix_graph";
import { MixPlayback, mixLevels, restartDelayMs, type MixPlayOptions, type MixPlayParts } from "../../src/mix/mix_playback";
import type { ManifestClip, Mix, MixManifest } from "../../src/mix/mix_records";
import { mixView, resetMixView } from "../../src/mix/mix_view";

const clip = (over: Partial<ManifestClip> = {}): ManifestClip => ({
  line: "L1", take: "L1_t1.wav", file: "L1.wav", role: "r1", start: 48000, len: 96000, gain: -2, lane: [], fadeIn: 0, fadeOut: 0, stale: false, ...over,
});
const manifest = (over: Partial<MixManifest> = {}): MixManifest => ({
  rate: 48000, layout: "stereo", length: 480000, roles: [{ id: "r1", db: 0, mute: false, pan: 0 }, { id: "r2", db: 0, mute: false, pan: 0 }],
  clips: [clip(), clip({ line: "L2", take: "L2_t1.wav", file: "L2.wav", role: "r2", start: 240000 })], dialogue: 0, master: 0,
  bed: { kind: "original", db: 0, mute: false, lane: [[0, 0], [96000, -12]], shape: { band: [[0, 0]] } }, missing: [], stale: [],
  duck: { on: true, stale: false, fresh: null }, separation: "none", fingerprint: "fp", ...over,
});

describe("the mix on the native mixer's groups", () => {
  const mix: Mix = { layout: "stereo", bed: { kind: "original", db: -3 }, roles: { r1: { db: -1.5, mute: false, pan: -0.5 }, r2: { db: 2, mute: true, pan: 0.4 } }, dialogue: { db: 1 }, master: { db: -2 } };

  it("gives each role its level, mute and pan into the dialogue bus, and the bed and dialogue into the master", () => {
    expect(mixGroups(manifest(), mix, [])).toEqual({
      master: { db: -2 },
      dialogue: { db: 1, parent: "master" },
      "role:r1": { db: -1.5, mute: false, pan: -0.5, parent: "dialogue" },
      "role:r2": { db: 2, mute: true, pan: 0.4, parent: "dialogue" },
      bed: { db: -3, mute: false, parent: "master" },
    });
  });

  it("silences the bed and the other roles under a solo", () => {
    const groups = mixGroups(manifest(), { ...mix, roles: { r1: { db: 0, mute: false, pan: 0 } } }, ["r2"]);
    expect(groups["role:r1"].mute).toBe(true);
    expect(groups["role:r2"].mute).toBe(false);
    expect(groups.bed.mute).toBe(true);
  });

  it("has no pan in mono, and a muted bed or none is silent", () => {
    const groups = mixGroups(manifest(), { ...mix, layout: "mono" }, []);
    expect(groups["role:r1"].pan).toBe(0);
    expect(mixGroups(manifest(), { ...mix, bed: { kind: "original", mute: true } }, []).bed.mute).toBe(true);
    expect(mixGroups(manifest({ bed: null }), mix, []).bed.mute).toBe(true);
  });

  it("puts a clip's lane on the film with its gain folded in, and its fades in seconds", () => {
    expect(clipMixing(clip({ lane: [[0, 0], [48000, -6]], fadeIn: 2400, fadeOut: 4800 }))).toEqual({
      group: "role:r1", fadeIn: 0.05, fadeOut: 0.1, env: [[1, -2], [2, -8]],
    });
    expect(clipMixing(clip()).env).toEqual([[1, -2]]);
  });
});

function rig(answer: () => Promise<MixManifest | null> = async () => manifest(), over: Partial<MixPlayParts> = {}) {
  const events: string[] = [];
  const plays: MixPlayOptions[] = [];
  const groups: OutputGroups[] = [];
  const shown: string[] = [];
  const timers: { run: () => void; ms: number; handle: number }[] = [];
  let position = 2;
  const project = { id: "p1", mix: { roles: { r1: { db: -6, mute: false, pan: 0 } } } as Mix };
  const parts: MixPlayParts = {
    project: () => project,
    recording: () => false,
    stopOther: () => events.push("stop other"),
    refresh: () => (events.push("manifest"), answer()),
    position: () => position,
    seek: (t) => events.push(`seek ${t}`),
    clipOf: (_id, c) => ({ at: c.start / 48000, dur: c.len / 48000, load: async () => ({}) as AudioBuffer }) as Clip,
    bedOf: (_id, _manifest, from, until) => [{ at: from, dur: until - from, load: async () => ({}) as AudioBuffer }],
    play: async (options) => void plays.push(options),
    setGroups: (g) => void groups.push(g),
    stop: () => events.push("stop"),
    setFilmMode: (on) => events.push(on ? "film" : "idle"),
    failed: (message) => shown.push(message),
    errorText: (failure) => (failure as Error).message,
    cancelled: () => false,
    timers: {
      setTimeout: (run, ms) => (timers.push({ run, ms, handle: timers.length + 1 }), timers.length),
      clearTimeout: (handle) => {
        const timer = timers.find((each) => each.handle === handle);
        if (timer) timer.run = () => {};
      },
    },
    ...over,
  };
  return { playback: new MixPlayback(parts), events, plays, groups, shown, timers, project, move: (t: number) => (position = t) };
}

beforeEach(() => {
  resetMixView();
  mixLevels.clear();
});

describe("playing the mix", () => {
  it("builds the manifest, then plays its clips from the picture position with the bed on its lane", async () => {
    const { playback, events, plays } = rig();
    await playback.toggle();
    expect(events).toEqual(["stop other", "manifest", "film"]);
    expect(mixView.playing).toBe("mix");
    const [play] = plays;
    expect(play.from).toBe(2);
    expect(play.until).toBe(10);
    // L1 ended at 3 s, so both clips are still ahead or playing; the bed is last.
    expect(play.clips.map((c) => c.mix?.group)).toEqual(["role:r1", "role:r2", "bed"]);
    expect(play.clips[2].mix?.env).toEqual([[0, 0], [2, -12]]);
    expect(play.groups["role:r1"].db).toBe(-6);
  });

  it("leaves out the clips over before the picture position", async () => {
    const { playback, plays, move } = rig();
    move(4);
    await playback.play();
    expect(plays[0].clips.map((c) => c.mix?.group)).toEqual(["role:r2", "bed"]);
  });

  it.each([
    ["at its end", 10, 0],
    ["a frame short of its end", 9.96, 0],
    ["past its end", 12, 0],
    ["before its start", -1, 0],
    ["inside it", 9.5, 9.5],
  ])("plays from the start when the picture stands %s", async (_, at, from) => {
    const { playback, plays, move } = rig();
    move(at);
    await playback.play();
    expect(plays[0].from).toBe(from);
    expect(plays[0].until).toBeGreaterThan(plays[0].from);
  });

  it("changes the running play's groups for faders, mutes and solo without a restart", async () => {
    const { playback, groups, project, events } = rig();
    await playback.play();
    mixView.manifest = manifest();
    (project.mix.roles!.r1 as { mute: boolean }).mute = true;
    mixView.solo = ["r2"];
    playback.levelsChanged();
    expect(groups).toHaveLength(1);
    expect(groups[0]["role:r1"].mute).toBe(true);
    expect(groups[0].bed.mute).toBe(true);
    expect(events.filter((event) => event === "stop")).toEqual([]);
  });

  it("restarts 250 ms after the last of several changes, from where the picture was", async () => {
    const { playback, events, plays, timers, move } = rig();
    await playback.play();
    move(3);
    playback.restart();
    playback.restart();
    expect(mixView.playing).toBe("");
    expect(events.filter((event) => event.startsWith("seek"))).toEqual(["seek 3", "seek 3"]);
    expect(timers.map((timer) => timer.ms)).toEqual([restartDelayMs, restartDelayMs]);
    timers.forEach((timer) => timer.run());
    await Promise.resolve();
    await Promise.resolve();
    expect(plays).toHaveLength(2);
    expect(mixView.playing).toBe("mix");
  });

  it("does not restart a mix that was not playing", () => {
    const { playback, timers } = rig();
    playback.restart();
    expect(timers).toEqual([]);
  });

  it("stops on a second press, clearing the meters", async () => {
    const { playback, events } = rig();
    await playback.play();
    playback.levels({ kind: "levels", epoch: 1, f0: 0, peaks: new Map([["role:r1", 0.5], ["bed", 0]]) });
    expect(mixLevels.get("role:r1")).toBeCloseTo(-6.02, 2);
    expect(mixLevels.get("bed")).toBe(-Infinity);
    await playback.toggle();
    expect(events.slice(-2)).toEqual(["stop", "idle"]);
    expect(mixLevels.size).toBe(0);
  });

  it("plays nothing when the manifest failed, and shows a failure to play", async () => {
    const failed = rig(async () => null);
    await failed.playback.play();
    expect(failed.plays).toEqual([]);
    expect(mixView.playing).toBe("");

    const broken = rig(undefined, {
      play: async () => {
        throw new Error("the output is gone");
      },
    });
    await broken.playback.play();
    expect(broken.shown).toEqual(["The mix will not play: the output is gone"]);
    expect(mixView.playing).toBe("");
  });
});
