// The Delivery view's line rows: the first rule that matches gives the state, freshness with
// and without the cues' inputs, the flags' texts and the counts above the table.
import { describe, expect, it } from "vitest";
import type { CueList, ProcessedCue, ScriptLine, Session } from "../../src/bridge/project_records";
import { cueFresh } from "../../src/delivery/cue_freshness";
import { countTexts, lineRows, rowCounts, type RowSource } from "../../src/delivery/line_rows";
import { freshKeysOf } from "../../src/model/line_fresh_key";
import { normalise } from "../../src/model/recipe";

const line = (id: string, extra: Partial<ScriptLine> = {}): ScriptLine => ({ id, text: `Te\u0301xt ${id}`, window: [25, 75], roleId: "R1", ...extra });
const cue = (lineId: string, take: string, extra: Partial<ProcessedCue> = {}): ProcessedCue => ({
  line: lineId, take, file: `${lineId}.wav`, startFrame: 25, frames: 50, lufs: -18, inputs: `in-${lineId}`, ...extra,
});

// A project whose freshness map and keys were taken as it stands, so every cue with inputs
// is fresh until a case changes something.
function source(lines: ScriptLine[], state: Partial<Session>, cues: ProcessedCue[], extra: Partial<CueList> = {}): RowSource {
  const session: Session = { lines: {}, takes: {}, fx: normalise(null), ...state };
  const list: CueList = { created: "2026-12-17T10:00:00Z", cues, fx: normalise(null), ...extra };
  const fresh = Object.fromEntries(cues.map((c) => [c.line, c.inputs ?? ""]));
  return {
    lines, roles: [{ id: "R1", name: "Anna" }], takes: [{ file: "L1-t1.wav", seconds: 2, n: 1 }, { file: "L1-t2.wav", seconds: 2, n: 2 }],
    state: session, cues: list, fresh, freshKeys: freshKeysOf(session, lines),
  };
}

const picked = (star: string) => ({ lines: { L1: { star } }, takes: { [star]: { peak: -6, lufs: -20 } } });

describe("a line's state for delivery", () => {
  const cases: [string, (s: RowSource) => void, string, string][] = [
    ["none picked", (s) => (s.state.lines = {}), "none", "none picked"],
    ["not processed", (s) => (s.cues!.cues = []), "warn", "not processed"],
    ["another take picked after processing", (s) => (s.state.lines.L1.star = "L1-t2.wav"), "warn", "another take picked"],
    ["a role's own settings changed in the page", (s) => (s.state.roleFx = { R1: { ...normalise(null), gate: 80 } }), "warn", "out of date"],
    ["the native inputs differ", (s) => (s.fresh = { L1: "other" }), "warn", "out of date"],
    ["a −0.5 dB peak with a fresh cue", (s) => (s.state.takes["L1-t1.wav"].peak = -0.5), "bad", "has issues"],
    ["ready", () => {}, "ok", "ready"],
  ];
  it.each(cases)("%s", (_name, change, verdict, state) => {
    const s = source([line("L1")], picked("L1-t1.wav"), [cue("L1", "L1-t1.wav")]);
    change(s);
    const [row] = lineRows(s);
    expect([row.verdict, row.state]).toEqual([verdict, state]);
  });

  it("shows the text without stress marks, the role, the counts of takes and the loudness of the cue, else of the take", () => {
    const s = source([line("L1"), line("L2", { roleId: "R9" }), line("L3", { cut: 2 })], picked("L1-t1.wav"), [cue("L1", "L1-t1.wav", { lufs: null })]);
    const rows = lineRows(s);
    expect(rows.map((r) => [r.id, r.role, r.text, r.takes, r.lufs, r.peak, r.playable])).toEqual([
      ["L1", "Anna", "Text L1", 2, -20, -6, true],
      ["L2", "", "Text L2", 0, null, null, false],
    ]);
  });

  it("flags a loud peak, beeps in the microphone and each overrun of the cue", () => {
    const s = source([line("L1")], { lines: { L1: { star: "L1-t1.wav" } }, takes: { "L1-t1.wav": { peak: -0.9, beepLeak: -40 } } }, [
      cue("L1", "L1-t1.wav", { overrun: [{ kind: "deadline", frames: 3, at: 90 }, { kind: "early", frames: 4 }] }),
    ]);
    expect(lineRows(s)[0].flags).toEqual(["peak", "beeps in the microphone", "ends 3 fr after frame 90", "4 fr before the window"]);
    s.cues!.cues![0].overrun = [{ kind: "long", frames: 2 }];
    s.state.takes["L1-t1.wav"] = { peak: -1 };
    expect(lineRows(s)[0].flags).toEqual(["2 fr longer than the window"]);
  });

  it("counts the rows; only the ready count shows when it is zero", () => {
    const s = source([line("L1"), line("L2")], picked("L1-t1.wav"), []);
    const counts = rowCounts(lineRows(s));
    expect(counts).toEqual({ ok: 0, warn: 1, bad: 0, none: 1 });
    expect(countTexts(counts).map((c) => c.text)).toEqual(["0 ready", "1 to update", "1 not picked"]);
  });
});

describe("a cue's freshness", () => {
  it("with inputs: the native value and the line's key both hold; an edit in the page since makes it stale", () => {
    const s = source([line("L1")], picked("L1-t1.wav"), [cue("L1", "L1-t1.wav")]);
    const c = s.cues!.cues![0];
    expect(cueFresh(s, s.lines[0], c)).toBe(true);
    for (const edit of [
      (l: ScriptLine) => (l.window = [25, 80]),
      (l: ScriptLine) => (l.deadline = 90),
    ]) {
      const edited = { ...s.lines[0] };
      edit(edited);
      expect(cueFresh(s, edited, c)).toBe(false);
    }
    s.state.takes["L1-t1.wav"].filmStart = 1.5;
    expect(cueFresh(s, s.lines[0], c)).toBe(false);
  });

  it("with inputs: the role's reference counts only while tone matching is on and it is another take", () => {
    const s = source([line("L1")], { ...picked("L1-t1.wav"), refs: {} }, [cue("L1", "L1-t1.wav")]);
    const c = s.cues!.cues![0];
    s.state.refs = { R1: "L1-t2.wav" };
    expect(cueFresh(s, s.lines[0], c)).toBe(true);
    s.state.fx = { ...normalise(null), tone: 50 };
    s.state.refs = {};
    s.freshKeys = freshKeysOf(s.state, s.lines);
    s.state.refs = { R1: "L1-t1.wav" };
    expect(cueFresh(s, s.lines[0], c)).toBe(true);
    s.state.refs = { R1: "L1-t2.wav" };
    expect(cueFresh(s, s.lines[0], c)).toBe(false);
  });

  it("without inputs: the picked take with the same settings as the cue list's, the role's own entry first", () => {
    const own = { ...normalise(null), gate: 70 };
    const s = source([line("L1")], { ...picked("L1-t1.wav"), roleFx: { R1: own } }, [cue("L1", "L1-t1.wav", { inputs: undefined, role: "R1" })], { roleFx: { R1: own } });
    const c = s.cues!.cues![0];
    s.fresh = null;
    expect(cueFresh(s, s.lines[0], c)).toBe(true);
    s.state.roleFx = { R1: { ...own, gate: 75 } };
    expect(cueFresh(s, s.lines[0], c)).toBe(false);
    // The role follows the shared sound again, and the list's shared settings are the same.
    s.state.roleFx = {};
    s.cues!.roleFx = undefined;
    expect(cueFresh(s, s.lines[0], c)).toBe(true);
    // Settings stored in the first version never count as the same.
    s.cues!.fx = { gate: 30 };
    expect(cueFresh(s, s.lines[0], c)).toBe(false);
    s.cues!.fx = normalise(null);
    s.state.lines.L1.star = "L1-t2.wav";
    expect(cueFresh(s, s.lines[0], c)).toBe(false);
  });
});
