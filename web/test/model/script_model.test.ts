import { describe, expect, it } from "vitest";
import {
  addRevision, applyStatus, approvalOutOfDate, effectiveStatus, freshLineIds, takeStored, takeTextStale,
  type LineState, type Script, type ScriptLine,
} from "../../src/model/script_model";
import { emptyTextKey, textKey } from "../../src/model/text_key";

const line = (over: Partial<ScriptLine> = {}): ScriptLine => ({ id: "L1", text: "Добрий день", window: [0, 10], ...over });
const script = (ids: string[]): Script => ({ lines: ids.map((id) => line({ id })), roles: [], revisions: [] });
const take = (file: string) => ({ file, seconds: 1, n: 1 });

describe("line status", () => {
  it.each([
    [undefined, 0, "todo"],
    [undefined, 2, "recorded"],
    [{ status: "review" }, 0, "review"],
  ] as const)("stored %o with %i takes shows %s", (state, takes, shown) => {
    expect(effectiveStatus(state as LineState | undefined, takes)).toBe(shown);
  });

  it("approving needs a chosen take, and choosing another take outdates the approval", () => {
    const state: LineState = {};
    expect(applyStatus(state, "approved")).toBe(false);
    expect(state).toEqual({});
    state.star = "L1-t1.wav";
    expect(applyStatus(state, "approved")).toBe(true);
    expect(state).toEqual({ star: "L1-t1.wav", status: "approved", approved: "L1-t1.wav" });
    expect(approvalOutOfDate(line(), state, {})).toBe(false);
    state.star = "L1-t2.wav";
    expect(approvalOutOfDate(line(), state, {})).toBe(true);
    expect(applyStatus(state, "review")).toBe(true);
    expect(state.approved).toBeUndefined();
  });

  it.each([["todo"], ["retake"]] as const)("a stored take makes a %s line recorded", (status) => {
    const state: LineState = { status };
    takeStored(state);
    expect(effectiveStatus(state, 1)).toBe("recorded");
  });

  it("keeps review when a take is stored", () => {
    const state: LineState = { status: "review" };
    takeStored(state);
    expect(state.status).toBe("review");
  });

  it("an approval of a take with stale text is out of date", () => {
    const state: LineState = { star: "L1-t1.wav", status: "approved", approved: "L1-t1.wav" };
    expect(approvalOutOfDate(line(), state, { "L1-t1.wav": { textKey: textKey("Добрий вечір") } })).toBe(true);
  });
});

describe("stale takes", () => {
  it.each([
    ["no key", line(), {}, false],
    ["the empty text's key", line(), { textKey: emptyTextKey }, false],
    ["the same words with stress marks", line(), { textKey: textKey("До́брий  день") }, false],
    ["other words", line(), { textKey: textKey("Добрий вечір") }, true],
    ["short variant against the short text", line({ short: "День" }), { textKey: textKey("День"), variant: "short" as const }, false],
    ["short variant of a line without short", line(), { textKey: textKey("Добрий день"), variant: "short" as const }, false],
    ["full variant ignores the short text", line({ short: "День" }), { textKey: textKey("День"), variant: "full" as const }, true],
  ])("%s", (_name, l, meta, stale) => {
    expect(takeTextStale(l, meta)).toBe(stale);
  });
});

describe("fresh line ids", () => {
  it.each([
    ["new lines count on from the highest number", ["", ""], ["L1", "L4"], [], ["L5", "L6"]],
    ["a take file in the trash keeps its id", [""], ["L1"], ["L7-t1.wav"], ["L8"]],
    ["a1 and A1 in one call", ["a1", "A1"], [], [], ["a1", "L1"]],
    ["a taken id is replaced", ["L1", "x"], ["L1"], [], ["L2", "x"]],
    ["an invalid candidate is replaced", ["too long an id for a line", "a b"], [], [], ["L1", "L2"]],
    ["candidates raise the number", ["", "L9"], [], [], ["L10", "L9"]],
  ])("%s", (_name, candidates, ids, trash, expected) => {
    expect(freshLineIds(candidates, script(ids), [[], trash.map(take), []])).toEqual(expected);
  });

  it("gives a taken id again when the keep map names it, in its stored spelling", () => {
    expect(freshLineIds(["l1"], script(["L1"]), [], new Map([["l1", "L1"]]))).toEqual(["L1"]);
  });
});

describe("revision log", () => {
  it("numbers entries on and keeps the last 200", () => {
    const s = script([]);
    for (let i = 0; i < 205; i++) addRevision(s, { at: "", from: "f", kind: "script", added: 0, changed: 0, removed: 0 });
    expect(s.revisions).toHaveLength(200);
    expect(s.revisions[0].rev).toBe(6);
    expect(s.revisions.at(-1)?.rev).toBe(205);
  });
});
