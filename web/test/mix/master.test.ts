import { beforeEach, describe, expect, it } from "vitest";
import type { MasterReport, MasterState } from "../../src/bridge/command_records";
import { listenMaster, masterCurrent, measureMaster, refreshMasterState, renderMaster, wireMaster, type MasterParts } from "../../src/mix/master";
import { mixView, resetMixView } from "../../src/mix/mix_view";

const report = (premaster: string, profile = "stream"): MasterReport => ({
  v: 3, file: `masters/${profile}.wav`, fingerprint: "f", premaster, profile, spec: "", lufs: -16, truePeak: -1.2, lra: 5, gain: 0, ceiling: -1, limiter: null, checks: [],
});
const state = (premaster: string, master: MasterReport | null): MasterState => ({ premaster, fingerprint: "f", missing: [], stale: [], master, originals: null });

// A deferred answer the test settles by hand, to order the calls' ends.
function later<T>() {
  let settle!: (value: T) => void;
  let fail!: (failure: unknown) => void;
  const promise = new Promise<T>((ok, no) => ((settle = ok), (fail = no)));
  return { promise, settle, fail };
}

function rig(over: Partial<MasterParts> = {}) {
  const events: string[] = [];
  const shown: string[] = [];
  let project: { id: string } | null = { id: "p1" };
  let ended = () => {};
  const parts: MasterParts = {
    project: () => project,
    profile: () => "podcast",
    recording: () => false,
    flush: async (id) => void events.push(`flush ${id}`),
    renderMaster: async (id, profile) => (events.push(`render ${id} ${profile}`), report("pm1", profile)),
    masterState: async (id, profile) => (events.push(`state ${id} ${profile}`), state("pm1", report("pm1", profile))),
    refreshManifest: async () => void events.push("manifest"),
    clearJob: () => events.push("job cleared"),
    stopOther: () => events.push("stop other"),
    play: async (id, file, end) => {
      events.push(`play ${id} ${file}`);
      ended = end;
    },
    stop: () => events.push("stop"),
    failed: (message) => shown.push(message),
    errorText: (failure) => (failure as Error).message,
    cancelled: (failure) => (failure as Error).message === "cancelled",
    log: (message) => events.push(`log ${message}`),
    ...over,
  };
  wireMaster(parts);
  return { events, shown, close: () => (project = null), end: () => ended() };
}

beforeEach(() => resetMixView());

describe("the master state", () => {
  it("asks for the export profile after the pending saves and keeps the answer", async () => {
    const { events } = rig();
    expect(await refreshMasterState()).toBe(true);
    expect(events).toEqual(["flush p1", "state p1 podcast"]);
    expect(mixView.state?.premaster).toBe("pm1");
    expect(mixView.premaster).toBe("pm1");
    expect(mixView.master?.profile).toBe("podcast");
  });

  it("asks an unknown stored profile as the default one", async () => {
    const { events } = rig({ profile: () => "radio" });
    await refreshMasterState();
    expect(events).toContain("state p1 stream");
  });

  it("keeps the previous master when the answer has none", async () => {
    rig({ masterState: async () => state("pm2", null) });
    mixView.master = report("pm1", "podcast");
    await refreshMasterState();
    expect(mixView.master?.premaster).toBe("pm1");
    expect(mixView.premaster).toBe("pm2");
  });

  it("drops an answer overtaken by a newer call or arriving after the project closed", async () => {
    const answers = [later<MasterState>(), later<MasterState>(), later<MasterState>()];
    let call = 0;
    const { close } = rig({ masterState: () => answers[call++].promise });
    const first = refreshMasterState();
    const second = refreshMasterState();
    await Promise.resolve();
    await Promise.resolve();
    answers[1].settle(state("new", null));
    expect(await second).toBe(true);
    answers[0].settle(state("old", null));
    expect(await first).toBe(false);
    expect(mixView.premaster).toBe("new");

    const third = refreshMasterState();
    close();
    await Promise.resolve();
    await Promise.resolve();
    expect(call).toBe(3);
    answers[2].settle(state("closed", null));
    expect(await third).toBe(false);
    expect(mixView.premaster).toBe("new");
  });

  it.each([
    { master: null, premaster: "pm1", profile: "stream", current: false },
    { master: report("pm1"), premaster: null, profile: "stream", current: false },
    { master: report("pm1"), premaster: "pm1", profile: "stream", current: true },
    { master: report("pm0"), premaster: "pm1", profile: "stream", current: false },
    { master: report("pm1", "ebu"), premaster: "pm1", profile: "stream", current: false },
  ] as const)("is current only for this premaster and profile: %o", ({ master, premaster, profile, current }) => {
    rig();
    mixView.master = master;
    mixView.premaster = premaster;
    expect(masterCurrent(profile)).toBe(current);
  });
});

describe("building the master", () => {
  it("renders after the pending saves, refreshes the manifest and clears the job display", async () => {
    const { events, shown } = rig();
    const answer = await renderMaster();
    expect(answer?.profile).toBe("podcast");
    expect(events).toEqual(["flush p1", "render p1 podcast", "manifest", "job cleared"]);
    expect(mixView.master).toEqual(answer);
    expect(mixView.rendering).toBe(false);
    expect(shown).toEqual([]);
  });

  it("shows a failure, keeps the previous report and still clears rendering and the job", async () => {
    const { events, shown } = rig({
      renderMaster: async () => {
        throw new Error("the bed can't be read");
      },
    });
    mixView.master = report("old");
    expect(await renderMaster()).toBeNull();
    expect(shown).toEqual(["The master was not built: the bed can't be read"]);
    expect(mixView.master?.premaster).toBe("old");
    expect(mixView.rendering).toBe(false);
    expect(events.at(-1)).toBe("job cleared");
  });

  it("says nothing of a cancelled render, nor of one whose project closed, but clears the job", async () => {
    const pending = later<MasterReport>();
    const { shown, events, close } = rig({ renderMaster: () => pending.promise });
    const run = renderMaster();
    await Promise.resolve();
    close();
    pending.settle(report("pm1"));
    expect(await run).toBeNull();
    expect(mixView.master).toBeNull();
    expect(events).toContain("job cleared");

    rig({
      renderMaster: async () => {
        throw new Error("cancelled");
      },
    });
    expect(await renderMaster()).toBeNull();
    expect(shown).toEqual([]);
  });

  it("refuses while recording, without a project or while a render runs", async () => {
    const pending = later<MasterReport>();
    const { events } = rig({ renderMaster: () => pending.promise });
    const first = renderMaster();
    expect(mixView.rendering).toBe(true);
    expect(await renderMaster()).toBeNull();
    pending.settle(report("pm1"));
    await first;
    expect(events.filter((event) => event.startsWith("flush"))).toHaveLength(1);

    const recording = rig({ recording: () => true });
    expect(await renderMaster()).toBeNull();
    expect(recording.events).toEqual([]);
  });

  it("measures: renders without playing, then reads the state", async () => {
    const { events } = rig();
    await measureMaster();
    expect(events).toEqual(["flush p1", "render p1 podcast", "manifest", "job cleared", "flush p1", "state p1 podcast"]);
    expect(mixView.playing).toBe("");
  });
});

describe("listening to the master", () => {
  it("renders, stops other sound, plays the master's file and stops at its end", async () => {
    const { events, end } = rig();
    await listenMaster();
    expect(events).toEqual(["flush p1", "render p1 podcast", "manifest", "job cleared", "stop other", "play p1 masters/podcast.wav"]);
    expect(mixView.playing).toBe("master");
    end();
    expect(mixView.playing).toBe("");
    expect(events.at(-1)).toBe("stop");
  });

  it("stops on a second press without building again", async () => {
    const { events } = rig();
    await listenMaster();
    events.length = 0;
    await listenMaster();
    expect(events).toEqual(["stop"]);
    expect(mixView.playing).toBe("");
  });

  it("shows a play failure and ends the playing state", async () => {
    const { shown } = rig({
      play: async () => {
        throw new Error("the output is gone");
      },
    });
    await listenMaster();
    expect(shown).toEqual(["The master will not play: the output is gone"]);
    expect(mixView.playing).toBe("");
  });

  it("plays nothing when the build failed", async () => {
    const { events } = rig({
      renderMaster: async () => {
        throw new Error("no cues");
      },
    });
    await listenMaster();
    expect(events.some((event) => event.startsWith("play"))).toBe(false);
    expect(mixView.playing).toBe("");
  });
});
