import { afterEach, describe, expect, it } from "vitest";
import { speakingSeconds } from "../../../src/state/project/auto_window";
import { addRole, assignRole, castFull, editRole, removeRole } from "../../../src/state/project/cast";
import { normalise, type OpenBundle } from "../../../src/state/project/open_project";
import { addLine, editLine, setWindow, store, undo } from "../../../src/state/project/project_store";
import { liveFilter, type Role, type ScriptLine } from "../../../src/model/script_model";
import { isDropRate, originFits, rateText, toggledDrop, withDropSeparator } from "../../../src/views/markup/clock_rules";
import { cueLines, cueProgress, sessionLabel } from "../../../src/views/markup/cue_rules";
import { toggleStress } from "../../../src/views/markup/stress";
import { currentLang } from "../../../src/texts/text";

const MARK = "\u0301";

function open(frames = 1500, lines: ScriptLine[] = [], roles: Role[] = []) {
  const bundle = {
    id: "p1", project: { title: "Сад", kind: "film", created: "" },
    script: { lines, roles, revisions: [] },
    film: { rate: { num: 25, den: 1 }, frames, timecode: "00:00:00:00" },
    state: { lines: {}, takes: {} }, mix: {}, rev: 1, takes: [], trash: [], processed: [],
    cues: null, fresh: null, roomTone: null, picture: true, exchange: null, original: null,
  } as unknown as OpenBundle;
  store.project = normalise(bundle);
  return store.project;
}
afterEach(() => (store.project = null));

describe("the speaking time of a text", () => {
  it.each([
    ["at least 0.8 s", "Так.", 0.8],
    ["vowels over 5.5, either case and alphabet", "Добрий ранок, Олено и АННА yes", 12 / 5.5 + 0.15],
    ["the closing run of stops is no pause", "Ну що ж, ходімо додому!?…", 8 / 5.5 + 0.15],
    ["every pause inside", "Ні; так: — ось – так. Ні! Ну? Ох… а-а-а-а-а-а-а-а-а-а-а-а", 0.2 * 4 + 0.3 * 3 + 0.4 + 19 / 5.5],
    ["stress marks and bracketed parts do not count", `До${MARK}брий [сміється] день (пауза) аааа`, 7 / 5.5],
  ])("%s", (_name, text, seconds) => {
    expect(speakingSeconds(text)).toBeCloseTo(seconds, 9);
  });
});

describe("the automatic window of a line added at the picture", () => {
  it("fits its end to the text, stops at the role's next line and ends once moved by hand", () => {
    const lines: ScriptLine[] = [
      { id: "other", text: "", window: [260, 300], roleId: "R2" },
      { id: "next", text: "", window: [300, 320], roleId: "R1" },
    ];
    const project = open(1500, lines, [{ id: "R1", name: "Анна" }, { id: "R2", name: "Петро" }]);
    const line = addLine(250, "R1")!;
    expect(line.window).toEqual([250, 300]);
    editLine(line.id, { text: "Так." });
    expect(line.window).toEqual([250, 270]);
    // Six seconds of vowels: stops at the start of the next line of the same role, not of another.
    editLine(line.id, { text: "а".repeat(33) });
    expect(line.window).toEqual([250, 300]);
    const found = () => project.script.lines.find((l) => l.id === line.id)!;
    setWindow(line.id, 250, 280);
    editLine(line.id, { text: "Так." });
    expect(found().window).toEqual([250, 280]);
  });

  it("N at the last frame makes a one-frame line; a second before the end gives a one-second window", () => {
    open(1500);
    expect(addLine(1499)!.window).toEqual([1499, 1500]);
    expect(addLine(1475)!.window).toEqual([1475, 1500]);
  });

  it("never runs past the film's end", () => {
    open(1500);
    const line = addLine(1490)!;
    editLine(line.id, { text: "а".repeat(40) });
    expect(line.window).toEqual([1490, 1500]);
  });
});

describe("the stress mark", () => {
  it.each([
    ["after the letter before the caret", "мама", 2, `ма${MARK}ма`, 3],
    ["moves: the word keeps one mark", `ма${MARK}ма`, 5, `мама${MARK}`, 5],
    ["a mark right after the caret goes", `ма${MARK}ма`, 2, "мама", 2],
    ["only the caret's word changes", `ра${MARK}з мама`, 7, `ра${MARK}з ма${MARK}ма`, 8],
    ["outside a word nothing happens", "мама тато", 5, null, 0],
    ["at the start of a word nothing happens", "мама", 0, null, 0],
  ])("%s", (_name, text, caret, expected, caretAfter) => {
    const toggled = toggleStress(text, caret);
    if (expected === null) expect(toggled).toBeNull();
    else expect(toggled).toEqual({ text: expected, caret: caretAfter });
  });
});

describe("the film clock settings", () => {
  const df = 30000 / 1001;
  it.each([
    ["a plain label at 25 fps", "01:00:00:00", 25, true],
    ["one-digit hours", "1:00:00:00", 25, true],
    ["hours above 23", "24:00:00:00", 25, false],
    ["frames at the nominal rate", "00:00:00:25", 25, false],
    ["three-digit frames below the rate", "00:00:00:099", 100, true],
    ["a semicolon at 25 fps", "00:10:00;00", 25, false],
    ["drop frame: 00:10:00;00 exists", "00:10:00;00", df, true],
    ["drop frame: 00:11:00;00 is skipped", "00:11:00;00", df, false],
    ["drop frame: 00:11:00;02 exists", "00:11:00;02", df, true],
    ["one-digit minutes", "00:1:00:00", 25, false],
    ["empty", "", 25, false],
  ])("%s", (_name, label, fps, fits) => {
    expect(originFits(label, fps)).toBe(fits);
  });

  it("sets the separator before the frames by the drop mode and moves a skipped label to the minute's first frame", () => {
    expect(withDropSeparator(" 00:11:00:05 ", true)).toBe("00:11:00;05");
    expect(withDropSeparator("00:11:00;05", false)).toBe("00:11:00:05");
    expect(toggledDrop("00:11:00:00", df, true)).toBe("00:11:00;02");
    expect(toggledDrop("00:11:00:00", 60000 / 1001, true)).toBe("00:11:00;04");
    expect(toggledDrop("00:10:00:00", df, true)).toBe("00:10:00;00");
    expect(toggledDrop("00:11:00;02", df, false)).toBe("00:11:00:02");
  });

  it.each([
    [25, "25", "25", false],
    [24000 / 1001, "23.976", "23,976", false],
    [df, "29.97", "29,97", true],
    [60000 / 1001, "59.94", "59,94", true],
    [12.5, "12.5", "12,5", false],
  ])("the rate %s reads %s in English, %s in Ukrainian", (fps, en, uk, drop) => {
    for (const [lang, shown] of [["en", en], ["uk", uk]]) {
      currentLang.value = lang;
      expect(rateText(fps)).toBe(shown);
    }
    currentLang.value = "en";
    expect(isDropRate(fps)).toBe(drop);
  });
});

describe("the cast", () => {
  const roles: Role[] = [{ id: "R1", name: "Анна", actor: "Ірина" }, { id: "R2", name: "Петро" }];
  const lines = (): ScriptLine[] => [
    { id: "L1", text: "", window: [0, 10], roleId: "R1" },
    { id: "L2", text: "", window: [10, 20], roleId: "R1" },
    { id: "L3", text: "", window: [20, 30], roleId: "R2" },
  ];

  it("removes a role handing its lines to another role or to none, and undo brings it back", () => {
    const project = open(1500, lines(), roles.map((r) => ({ ...r })));
    expect(removeRole("R1", "R2")).toBe(2);
    expect(project.script.lines.map((l) => l.roleId)).toEqual(["R2", "R2", "R2"]);
    expect(project.script.roles.map((r) => r.id)).toEqual(["R2"]);
    undo();
    expect(store.project!.script.roles.map((r) => r.id)).toEqual(["R1", "R2"]);
    expect(removeRole("R1", null)).toBe(2);
    expect(store.project!.script.lines.map((l) => l.roleId)).toEqual([undefined, undefined, "R2"]);
  });

  it("adds roles up to 64, named by their number", () => {
    const project = open(1500, [], []);
    for (let i = 0; i < 64; i++) expect(addRole()).not.toBeNull();
    expect(project.script.roles[63]).toEqual({ id: "R64", name: "Role 64" });
    expect(castFull(project.script.roles)).toBe(true);
    expect(addRole("Ще одна")).toBeNull();
    expect(project.script.roles.length).toBe(64);
  });

  it("keeps the old name for an empty one, removes an empty actor, assigns lines", () => {
    const project = open(1500, lines(), roles.map((r) => ({ ...r })));
    editRole("R1", { name: "  " });
    editRole("R1", { actor: "" });
    expect(project.script.roles[0]).toEqual({ id: "R1", name: "Анна" });
    assignRole("L3", null);
    assignRole("L1", "R2");
    expect(project.script.lines.map((l) => l.roleId)).toEqual(["R2", "R1", undefined]);
  });
});

describe("the line list's filters", () => {
  const roles: Role[] = [
    { id: "R1", name: "Анна", actor: "Ірина" },
    { id: "R2", name: "Мати", actor: "Ірина" },
    { id: "R3", name: "Петро", actor: "Олег" },
  ];
  const lines: ScriptLine[] = [
    { id: "L1", text: "", window: [0, 10], roleId: "R1" },
    { id: "L2", text: "", window: [10, 20], roleId: "R2" },
    { id: "L3", text: "", window: [20, 30], roleId: "R3" },
    { id: "L4", text: "", window: [30, 40] },
  ];
  const states = { L1: { star: "L1-t1.wav" }, L3: { star: "L3-t2.wav" } };

  it.each([
    ["every line without a filter", [], "all", ["L1", "L2", "L3", "L4"]],
    ["the roles of the filter", ["R1", "R3"], "all", ["L1", "L3"]],
    ["left: lines without a chosen take", [], "left", ["L2", "L4"]],
    ["left within the filter", ["R1", "R2"], "left", ["L2"]],
  ])("%s", (_name, filter, tab, ids) => {
    expect(cueLines(lines, filter, tab as "all" | "left", states).map((l) => l.id)).toEqual(ids);
  });

  it("counts the chosen takes within the filter and ignores roles no longer in the cast", () => {
    expect(cueProgress(lines, ["R1", "R2"], states)).toEqual({ done: 1, total: 2 });
    expect(liveFilter(["R9", "R3"], roles)).toEqual(["R3"]);
  });

  it.each([
    ["no filter", [], "All roles"],
    ["exactly an actor's roles", ["R2", "R1"], "Ірина"],
    ["part of an actor's roles", ["R1"], "Анна"],
    ["roles of two actors", ["R1", "R3"], "Анна, Петро"],
  ])("the session reads %s", (_name, filter, label) => {
    expect(sessionLabel(filter, roles, "All roles")).toBe(label);
  });
});
