import { describe, expect, it } from "vitest";
import { reactive } from "vue";
import type { Script, ScriptLine } from "../../../src/model/script_model";
import { fields, type ColumnMap } from "../../../src/views/script_import/columns";
import type { DraftRow } from "../../../src/views/script_import/drafts";
import { checkPlan, makePlan, type ImportMode } from "../../../src/views/script_import/plan";

const map = (over: Partial<ColumnMap> = {}): ColumnMap => ({ ...(Object.fromEntries(fields.map((f) => [f, -1])) as ColumnMap), text: 2, id: 0, in: 3, ...over });
const row = (id: string, text: string, at: number | null, extra: Partial<DraftRow> = {}): DraftRow => ({
  row: 0, id, role: "", text, note: "", source: "", pron: "", at, end: at === null ? null : at + 1, style: "", ...extra,
});
const line = (id: string, text: string, start: number, ext?: string, extra: Partial<ScriptLine> = {}): ScriptLine => ({
  id, text, window: [start, start + 25], ...(ext ? { ext } : {}), ...extra,
});
const script = (lines: ScriptLine[]): Script => ({ lines, roles: [], revisions: [{ rev: 2, at: "", from: "", kind: "script", added: 0, changed: 0, removed: 0 }] });
const plan = (mode: ImportMode, drafts: DraftRow[], lines: ScriptLine[], takes: string[] = [], over: Partial<ColumnMap> = {}, held = (s: Script) => s) =>
  makePlan({
    drafts, map: map(over), mode, script: held(script(lines)), media: [takes.map((file) => ({ file, seconds: 1, n: 1 })), [], []],
    fps: 25, frames: 25_000, roleIds: new Map([["олена", "R1"], ["петро", "+"], ["хтось", ""]]),
  });

describe("append", () => {
  it("imports rows whose numbers equal existing lines' numbers without numbers, after the last window", () => {
    const result = plan("append", [row("1", "Нова перша", null), row("7", "Нова сьома", null), row("7", "Ще сьома", null)], [line("L1", "Стара", 100, "1")]);
    expect(result.planned.map((p) => [p.line.id, p.line.ext])).toEqual([["1", undefined], ["7", "7"], ["L2", undefined]]);
    expect(result.planned[0].line.window[0]).toBe(125);
    expect(result.lines).toHaveLength(4);
    expect(result.removed).toEqual([]);
  });

  it("resolves roles through the role map and carries mapped fields", () => {
    const drafts = [row("", "А", 1, { role: "Олена", note: "тихо" }), row("", "Б", 2, { role: "Хтось", note: "" })];
    const result = plan("append", drafts, [], [], { role: 1, note: 4 });
    expect(result.planned.map((p) => [p.line.roleId, p.line.note])).toEqual([["R1", "тихо"], [undefined, undefined]]);
  });
});

describe("replace", () => {
  it("keeps lines with takes, reuses ids by number, and removes the rest", () => {
    const current = [line("A1", "Перша", 0, "1"), line("B", "Друга", 50, "2"), line("C", "Третя", 100), line("D", "Четверта", 150)];
    const result = plan("replace", [row("1", "Перша нова", 0), row("9", "Дев'ята", 4)], current, ["B-t1.wav", "A1-t2.wav"]);
    expect(result.planned.map((p) => p.line.id)).toEqual(["A1", "9"]);
    expect(result.lines.map((l) => l.id)).toEqual(["A1", "B", "9"]);
    expect(result.removed).toEqual(["C", "D"]);
    expect(result.kept).toBe(1);
  });
});

describe("over the open project's script", () => {
  // The open project's documents are reactive: copying their lines must read through that.
  it.each(["append", "replace", "revise"] as const)("plans %s and leaves the project's lines as they were", (mode) => {
    const current = [line("A1", "Перша", 0, "1"), line("B", "Друга", 50, "2")];
    const result = plan(mode, [row("1", "Перша", 0), row("3", "Третя", 100)], current, ["B-t1.wav"], {}, (s) => reactive(s) as Script);
    expect(result.lines.map((l) => l.id)).toContain("B");
    expect(current[1]).toEqual(line("B", "Друга", 50, "2"));
  });
});

describe("revise", () => {
  const current = [
    line("L1", "Добрий день", 25, "1", { cut: 1 }),
    line("L2", "Як справи?", 50, "2", { deadline: 60 }),
    line("L3", "Бувай", 75, "3"),
    line("L4", "Зайвий без дублів", 100, "4"),
  ];

  it("reports a change of stress marks alone as unchanged and keeps the old text", () => {
    const drafts = [row("1", "До́брий  день", 1), row("2", "Як справи, друже?", 2.4), row("3", "Бувай", 3), row("5", "Нова", 5)];
    const result = plan("revise", drafts, structuredClone(current), ["L4-t1.wav"]);
    expect(result.rev).toBe(3);
    expect(result.planned.map((p) => [p.line.id, p.change])).toEqual([["L1", "same"], ["L2", "changed"], ["L3", "same"], ["5", "new"]]);
    const first = result.planned[0].line;
    expect(first.text).toBe("Добрий день");
    expect(first.cut).toBeUndefined();
    expect(first.was).toBeUndefined();
    const second = result.planned[1].line;
    expect(second).toMatchObject({ text: "Як справи, друже?", window: [60, 85], rev: 3, was: { text: "Як справи?", window: [50, 75] } });
    expect(second.deadline).toBeUndefined();
    expect(result.planned[3].line).toMatchObject({ ext: "5", rev: 3 });
    // The line nobody matched has takes: it stays, cut in the new revision.
    expect(result.lines.find((l) => l.id === "L4")?.cut).toBe(3);
    expect([result.cut, result.dropped, result.removed]).toEqual([1, 0, []]);
  });

  it("matches rows without numbers by text key, and drops unmatched lines without takes", () => {
    const result = plan("revise", [row("", "Бу́вай", null), row("", "бувай", null)], structuredClone(current), [], { id: -1 });
    expect(result.planned.map((p) => [p.line.id, p.change])).toEqual([["L3", "same"], ["L5", "new"]]);
    expect(result.planned[0].line.window).toEqual([75, 100]);
    expect([result.cut, result.dropped]).toEqual([0, 3]);
    expect(result.removed).toEqual(["L1", "L2", "L4"]);
  });
});

describe("checks", () => {
  it.each([
    ["no text column", { text: -1 }, [row("", "x", null)], 0, 0, "pickText"],
    ["every row removed by the user", {}, [], 2, 0, "allRemoved"],
    ["no text at all", {}, [], 0, 0, "noText"],
    ["too many roles", {}, [row("", "x", null)], 0, 65, "tooManyRoles"],
    ["fine", {}, [row("", "x", null)], 0, 64, null],
  ])("%s", (_name, over, drafts, removed, newRoles, key) => {
    const result = plan("append", drafts, []);
    expect(checkPlan(result, map(over), removed, [], newRoles)?.key ?? null).toBe(key);
  });

  it("refuses more than 4000 lines after the import", () => {
    const existing = Array.from({ length: 3999 }, (_, i) => line(`E${i}`, "x", i));
    const result = plan("append", [row("", "a", null), row("", "b", null)], existing);
    expect(checkPlan(result, map(), 0, [], 0)).toEqual({ key: "tooManyLines", n: 4001, max: 4000 });
  });
});
