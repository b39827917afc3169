import { beforeEach, describe, expect, it } from "vitest";
import type { ExchangeImportReport, ExchangeLine, ExchangeRole } from "../../src/bridge/command_records";
import { takesToChoose } from "../../src/exchange/chosen";
import { authorName, linesToSend, outDefaults, prerollOf, rolesToSend, takesToReturn } from "../../src/exchange/counts";
import { importOutcome } from "../../src/exchange/messages";
import { clampWindow, planNewLines, withNewLines } from "../../src/exchange/new_lines";
import { addedRolesInUse, defaultRoleMap } from "../../src/exchange/role_map";
import { textKey } from "../../src/model/text_key";
import type { Role, ScriptLine, TakeFile } from "../../src/model/script_model";
import { setLang } from "../../src/texts/text";

beforeEach(() => setLang("en"));

const line = (id: string, roleId?: string, cut?: number, text = `text of ${id}`): ScriptLine => ({ id, text, window: [0, 10], ...(roleId ? { roleId } : {}), ...(cut ? { cut } : {}) });
const takes = (...files: string[]): TakeFile[] => files.map((file) => ({ file, seconds: 1, n: 1 }));
const roles: Role[] = [{ id: "R1", name: "Anna" }, { id: "R2", name: "Petro", actor: "Ivan" }, { id: "R3", name: "Nobody" }];

describe("the counts of the out sheet", () => {
  const script = { roles, lines: [line("L1", "R2"), line("L2", "R1"), line("L3", "R1", 2), line("L4", "R2"), line("L5"), line("L6", "R3", 1)] };

  it("lists the roles with uncut lines in cast order and counts the chosen roles' uncut lines", () => {
    expect(rolesToSend(script).map(({ role, lines }) => [role.id, lines])).toEqual([["R1", 1], ["R2", 2]]);
    expect(linesToSend(script, ["R1"])).toBe(1);
    expect(linesToSend(script, ["R1", "R2"])).toBe(3);
    expect(linesToSend(script, ["R3"])).toBe(0);
    expect(linesToSend(script, [])).toBe(0);
  });

  it("opens with the first role, the picture when there is one and the bed only for music and effects", () => {
    const me = { bed: { kind: "me" } };
    expect(outDefaults(script, true, me)).toEqual({ roles: ["R1"], picture: true, bed: true });
    expect(outDefaults(script, true, { bed: { kind: "original" } })).toEqual({ roles: ["R1"], picture: true, bed: false });
    expect(outDefaults(script, false, me)).toEqual({ roles: ["R1"], picture: false, bed: false });
    expect(outDefaults({ roles, lines: [line("L5")] }, true, null)).toEqual({ roles: [], picture: true, bed: false });
  });

  it("sends the session's own pre-roll, none when it is 0 or absent", () => {
    expect([{ preroll: 4.5 }, { preroll: 0 }, {}, { preroll: "3" }].map(prerollOf)).toEqual([4.5, null, null, null]);
  });
});

describe("the counts of the back sheet", () => {
  const script = { lines: [line("L1"), line("L2"), line("L3", undefined, 1), line("L4")] };
  const files = takes("L1-t1.wav", "L1-t2.wav", "L2-t1.wav", "L3-t1.wav", "l4-t1.wav");
  const state = { lines: { L1: { star: "L1-t2.wav" }, L3: { star: "L3-t1.wav" }, L4: { star: "L4-t9.wav" } } };

  it("counts every take of the uncut lines with all, else the uncut lines whose chosen take exists", () => {
    expect(takesToReturn(script, state, files, true)).toBe(4);
    expect(takesToReturn(script, state, files, false)).toBe(1);
    expect(takesToReturn(script, { lines: {} }, files, false)).toBe(0);
  });

  it("takes an author of 1 to 60 characters after trimming", () => {
    const cases: [string, string | null][] = [
      ["  Ірина  ", "Ірина"],
      ["", null],
      ["   ", null],
      ["я".repeat(60), "я".repeat(60)],
      ["я".repeat(61), null],
      // Characters, not UTF-16 units.
      ["🎙".repeat(60), "🎙".repeat(60)],
    ];
    for (const [typed, name] of cases) expect(authorName(typed), typed).toBe(name);
  });
});

describe("the role map", () => {
  const offered: ExchangeRole[] = [{ id: "R1", name: " anna " }, { id: "R2", name: "PETRO" }, { id: "X1", name: "Guard", added: true }];

  it("maps each package role to the project role of the same trimmed, lower-case name, else to a new one", () => {
    expect(defaultRoleMap(offered, roles)).toEqual({ R1: "R1", R2: "R2", X1: "+" });
    expect(defaultRoleMap(offered, [{ id: "R7", name: "guard" }])).toEqual({ R1: "+", R2: "+", X1: "R7" });
  });

  it("asks only about added roles that lines to create use", () => {
    const lines: ExchangeLine[] = [{ id: "N1", role: "X1", text: "a", window: [0, 5] }, { id: "L1", role: "R1", text: "b", window: [0, 5] }];
    const offer = { roles: [...offered, { id: "X2", name: "Unused", added: true as const }], lines };
    expect(addedRolesInUse(offer, ["+N1", "L1"]).map((role) => role.id)).toEqual(["X1"]);
    expect(addedRolesInUse(offer, ["N1", "L1", ""])).toEqual([]);
  });
});

describe("lines made for takes of lines the actor added", () => {
  const offer = {
    roles: [{ id: "R1", name: "Anna" }, { id: "X1", name: "Guard", actor: "Olha", added: true as const }, { id: "X2", name: "Crowd", added: true as const }],
    lines: [
      { id: "N1", role: "X1", text: "Stop!", window: [900, 1200] as [number, number] },
      { id: "L1", role: "R1", text: "Taken id", window: [-40, 30.4] as [number, number] },
      { id: "N3", role: "X2", text: "Murmur", window: [10, 20] as [number, number] },
      { id: "N4", role: "R1", text: "After the end", window: [1490, 1700] as [number, number] },
    ],
  };
  const script = { roles: [roles[0]], lines: [line("L1", "R1"), line("L2", "R1")] };
  const media = [takes("L8-t1.wav"), [], []];

  it("gives fresh ids from the package ids, resolves roles through the map and keeps windows inside the film", () => {
    const made = planNewLines(offer, ["+N1", "L2", "+L1", "+N1", "+N3", "+N4", ""], script, media, 1500, { R1: "R1", X1: "+", X2: "" });
    expect(made.lines).toEqual([
      { id: "L9", text: "Taken id", window: [0, 30], roleId: "R1" },
      { id: "N3", text: "Murmur", window: [10, 20] },
      { id: "N1", text: "Stop!", window: [900, 1200], roleId: "R2" },
      { id: "N4", text: "After the end", window: [1490, 1500], roleId: "R1" },
    ]);
    expect(made.roles).toEqual([{ id: "R2", name: "Guard", actor: "Olha" }]);
    expect(made.targets).toEqual(["N1", "L2", "L9", "N1", "N3", "N4", ""]);
    // Nothing changes the script itself.
    expect(script.lines.map((l) => l.id)).toEqual(["L1", "L2"]);
  });

  it("makes one new role per package role and never maps to a role the project lacks", () => {
    const made = planNewLines(offer, ["+N1", "+N3"], { roles: [], lines: [] }, [[], [], []], 1500, { X1: "+", X2: "+" });
    expect(made.roles).toEqual([{ id: "R1", name: "Guard", actor: "Olha" }, { id: "R2", name: "Crowd" }]);
    const gone = planNewLines(offer, ["+N1"], { roles: [], lines: [] }, [[], [], []], 1500, { X1: "R9" });
    expect(gone.lines[0].roleId).toBeUndefined();
  });

  it("clamps a window into the film, at least one frame long", () => {
    const cases: [[number, number], number, [number, number]][] = [
      [[10, 20], 100, [10, 20]],
      [[-5, 3], 100, [0, 3]],
      [[150, 200], 100, [99, 100]],
      [[40, 40], 100, [40, 41]],
      [[3.6, 9.4], 100, [4, 9]],
      [[5, 9], 0, [0, 1]],
    ];
    for (const [window, frames, clamped] of cases) expect(clampWindow(window, frames), `${window} in ${frames}`).toEqual(clamped);
  });

  it("enters the new lines and roles into an undo snapshot that lacks them, once", () => {
    const made = { lines: [{ id: "N1", text: "Stop!", window: [5, 9] as [number, number], roleId: "R4" }], roles: [{ id: "R4", name: "Guard" }] };
    const before = JSON.stringify({ lines: [line("L1")], roles: [roles[0]], revisions: [], fps: 25 });
    const after = JSON.parse(withNewLines(before, made));
    expect(after.lines.map((l: ScriptLine) => l.id)).toEqual(["L1", "N1"]);
    expect(after.roles.map((r: Role) => r.id)).toEqual(["R1", "R4"]);
    expect(after.fps).toBe(25);
    expect(withNewLines(JSON.stringify(after), made)).toBe(JSON.stringify(after));
  });
});

describe("the chosen rule", () => {
  const script = { lines: [line("L1", undefined, undefined, "Добрий день"), line("L2", undefined, undefined, "Як справи?"), line("L3")] };
  const take = (file: string, lineId: string, chosen: boolean, words?: string) =>
    ({ file, line: lineId, chosen, seconds: 1, meta: words === undefined ? {} : { textKey: textKey(words) } }) as ExchangeImportReport["added"][number];

  it("chooses a take the package chose, for a line without a chosen take, whose text is the line's", () => {
    const added = [
      take("L1-t3.wav", "L1", true, "Добрий  день"),
      take("L2-t1.wav", "L2", true, "Як справи раніше?"),
      take("L3-t1.wav", "L3", true),
      take("L3-t2.wav", "L3", true),
      take("L1-t4.wav", "L1", false),
      take("L9-t1.wav", "L9", true),
    ];
    expect(takesToChoose(added, script, { lines: {} })).toEqual([{ line: "L1", file: "L1-t3.wav" }, { line: "L3", file: "L3-t1.wav" }]);
    expect(takesToChoose(added, script, { lines: { L1: { star: "L1-t1.wav" }, L3: {} } })).toEqual([{ line: "L3", file: "L3-t1.wav" }]);
  });
});

describe("the outcome of an import", () => {
  const added = (n: number) => Array.from({ length: n }, (_, i) => ({ file: `L${i}-t1.wav`, line: `L${i}`, seconds: 1, meta: {}, chosen: false }));
  const fault = { code: "wav.corrupt" };
  const cases: { name: string; report: Parameters<typeof importOutcome>[0]; offer: Parameters<typeof importOutcome>[1]; ok: boolean; message: string }[] = [
    { name: "takes from an author", report: { added: added(2), skipped: 0, failed: [] }, offer: { kind: "package", author: "Ірина" }, ok: true, message: "Added 2 takes from Ірина" },
    { name: "a take without author", report: { added: added(1), skipped: 0, failed: [] }, offer: { kind: "package", author: " " }, ok: true, message: "Added 1 take from another studio" },
    {
      name: "a folder with notes", report: { added: added(3), skipped: 2, failed: [{ name: "a.wav", fault }, { name: "b.wav", fault }] }, offer: { kind: "folder", author: null }, ok: true,
      message: "Added 3 takes from the folder (already here: 2; 2 files couldn't be read: a.wav, b.wav)",
    },
    { name: "nothing new", report: { added: [], skipped: 4, failed: [] }, offer: { kind: "package", author: "I" }, ok: true, message: "Every one of these takes is in the project already" },
    { name: "nothing readable", report: { added: [], skipped: 0, failed: [{ name: "x.wav", fault }] }, offer: { kind: "folder", author: null }, ok: false, message: "1 file couldn't be read: x.wav" },
  ];
  it.each(cases)("$name", ({ report, offer, ok, message }) => {
    expect(importOutcome(report, offer)).toEqual({ ok, message });
  });

  it("speaks Ukrainian too", () => {
    setLang("uk");
    expect(importOutcome({ added: added(5), skipped: 0, failed: [] }, { kind: "folder", author: null }).message).toMatch(/^\S+ 5 /);
  });
});
