import { describe, expect, it } from "vitest";
import type { TakePreview } from "../../src/bridge/command_records";
import { merged, normalise, settingsKey } from "../../src/model/recipe";
import { presetIds } from "../../src/model/recipe_presets";
import { AbCompare, type AbOutput, type AbParts, type AbVoice, type Side } from "../../src/sound/ab_compare";
import { processingKey, type AbSubject } from "../../src/sound/ab_keys";
import { FakeClock, settle } from "../audio/fakes";

interface Pending {
  args: { fx: unknown; generation?: number };
  answer: (preview: Partial<TakePreview>) => void;
  fail: (failure: unknown) => void;
}

class FakeOutput implements AbOutput {
  voices: AbVoice[] = [];
  gainLog: Partial<Record<Side, number>>[] = [];
  at: number | null = null;
  starts = 0;
  async start(voices: AbVoice[], from: number) {
    this.voices = voices;
    this.at = from;
    this.starts++;
  }
  gains(gains: Partial<Record<Side, number>>) {
    this.gainLog.push(gains);
  }
  stop() {
    this.at = null;
  }
  position() {
    return this.at;
  }
}

function rig() {
  const clock = new FakeClock();
  const renders: Pending[] = [];
  const loads: string[] = [];
  const output = new FakeOutput();
  const parts: AbParts = {
    render: (args) =>
      new Promise((resolve, reject) =>
        renders.push({
          args,
          answer: (preview) => resolve({ fx: `.cache/${renders.length}.wav`, raw: "L1-t1.raw.wav", fxKey: null, cached: false, ref: null, removed: null, log: "", ...preview }),
          fail: reject,
        }),
      ),
    flush: async () => {},
    load: async (_id, path) => {
      loads.push(path);
      return { path, samples: new Float32Array(4800).fill(0.25), rate: 48000 };
    },
    output,
    clock,
    wallMs: () => 1_700_000_000_000,
    cancelled: (failure) => (failure as { code?: string }).code === "cancelled",
    errorText: (failure) => String((failure as Error).message),
    blocked: () => "",
  };
  return { ab: new AbCompare(parts), renders, loads, output, clock };
}

const subject = (change: Record<string, unknown> = {}, ref: string | null = null): AbSubject => ({
  project: "p1",
  roomTone: "null",
  take: "L1-t1.wav",
  fx: merged(normalise(null), change),
  ref,
});

describe("A/B comparison", () => {
  it("installs a render, and a return to cached settings without another", async () => {
    const { ab, renders, loads } = rig();
    void ab.render(subject());
    await settle();
    expect(renders).toHaveLength(1);
    expect(renders[0].args.generation).toBe(1_700_000_000_000 * 1000 + 1);
    renders[0].answer({ fx: ".cache/natural.wav" });
    await settle();
    expect(ab.state).toMatchObject({ ready: true, rendering: false, key: settingsKey(subject().fx), file: "L1-t1.wav", duration: 0.1 });
    expect(loads).toEqual(["processed/preview/L1-t1.raw.wav", "processed/preview/.cache/natural.wav"]);

    void ab.render(subject({ gate: 60 }));
    await settle();
    renders[1].answer({ fx: ".cache/gate60.wav" });
    await settle();
    expect(ab.state.key).toBe(settingsKey(subject({ gate: 60 }).fx));

    ab.changed(subject());
    await settle();
    expect(renders).toHaveLength(2);
    expect(ab.state.key).toBe(settingsKey(subject().fx));
    expect(loads).toHaveLength(3);
  });

  it("a superseded render installs nothing and leaves the log alone", async () => {
    const { ab, renders } = rig();
    void ab.render(subject({ gate: 10 }));
    await settle();
    void ab.render(subject({ gate: 20 }));
    await settle();
    renders[1].answer({ fx: ".cache/new.wav" });
    await settle();
    renders[0].fail(new Error("old failure"));
    await settle();
    expect(ab.state.key).toBe(settingsKey(subject({ gate: 20 }).fx));
    expect(ab.state.log).toBe("");
    expect(ab.state.rendering).toBe(false);
  });

  it("shows a failure under the equaliser but not a cancellation", async () => {
    const { ab, renders } = rig();
    void ab.render(subject());
    await settle();
    renders[0].fail(Object.assign(new Error("The noise reduction model is missing"), { code: "process.noRnnoise" }));
    await settle();
    expect(ab.state.log).toBe("The noise reduction model is missing");
    void ab.render(subject({ gate: 5 }));
    await settle();
    renders[1].fail(Object.assign(new Error("cancelled"), { code: "cancelled" }));
    await settle();
    expect(ab.state.log).toBe("The noise reduction model is missing");
    expect(ab.state.rendering).toBe(false);
  });

  it("waits 250 ms after a change that misses the cache", async () => {
    const { ab, renders, clock } = rig();
    void ab.render(subject());
    await settle();
    renders[0].answer({});
    await settle();
    ab.changed(subject({ gate: 50 }));
    await clock.advance(200);
    ab.changed(subject({ gate: 55 }));
    await clock.advance(200);
    expect(renders).toHaveLength(1);
    await clock.advance(100);
    expect(renders).toHaveLength(2);
    expect((renders[1].args.fx as { gate: number }).gate).toBe(55);
  });

  it("keys a strength without a usable reference as no match at all", () => {
    expect(processingKey(subject({ tone: 80 }))).toBe(processingKey(subject({ tone: 0 })));
    expect(processingKey(subject({ tone: 80 }, "L1-t1.wav"))).toBe(processingKey(subject()));
    expect(processingKey(subject({ tone: 80 }, "L2-t3.wav"))).not.toBe(processingKey(subject()));
  });

  it("plays every side in step and switches by gains only; C only once kept", async () => {
    const { ab, renders, output } = rig();
    ab.setVoiceDb(2);
    void ab.render(subject());
    await settle();
    renders[0].answer({ removed: ".cache/removed.wav" });
    await settle();
    ab.setSide("C");
    expect(ab.state.side).toBe("B");
    ab.toggle();
    await settle();
    expect(output.voices.map((voice) => [voice.side, voice.gainDb])).toEqual([["A", -120], ["B", 2], ["R", -120]]);
    ab.setSide("A");
    ab.setSide("R");
    expect(output.starts).toBe(1);
    expect(output.gainLog).toEqual([{ A: 2, B: -120, R: -120 }, { A: -120, B: -120, R: 2 }]);
    ab.keep("Natural");
    ab.setSide("C");
    expect(ab.state.side).toBe("C");
    expect(ab.state.kept?.name).toBe("Natural");
    ab.dropTake();
    expect(ab.state.side).toBe("B");
    expect(ab.state.kept).toBeNull();
  });

  it("the all-presets run renders the presets not cached yet, and they show ready", async () => {
    const { ab, renders } = rig();
    void ab.render(subject());
    await settle();
    renders[0].answer({});
    await settle();
    const run = ab.sweep(() => subject());
    for (let k = 1; k <= 5; k++) {
      await settle();
      expect(renders).toHaveLength(k + 1);
      expect(renders[k].args.generation).toBeUndefined();
      renders[k].answer({ fx: `.cache/preset${k}.wav` });
    }
    await run;
    expect(ab.state.sweep).toEqual({ busy: false, done: 6, total: 6 });
    for (const id of presetIds) expect(ab.presetReady(subject(), id), id).toBe(true);
    // B stays what it was.
    expect(ab.state.key).toBe(settingsKey(subject().fx));
  });
});
