import { describe, expect, it } from "vitest";
import type { ExchangeLine, InspectItem } from "../../src/bridge/command_records";
import { matchByName, matchInOrder, matchPackage, naturalOrder, newLineChoices } from "../../src/exchange/matching";
import type { ScriptLine } from "../../src/model/script_model";

const line = (id: string, roleId?: string, cut?: number): ScriptLine => ({ id, text: `text of ${id}`, window: [0, 10], ...(roleId ? { roleId } : {}), ...(cut ? { cut } : {}) });
const item = (name: string, more: Partial<InspectItem> = {}): InspectItem => ({
  name, line: null, chosen: false, seconds: 1, rating: null, note: null, textKey: null, variant: null, convert: false, duplicate: false, problem: null, ...more,
});
const broken = { code: "wav.corrupt", params: { detail: "not a WAV" } };

describe("a folder's files matched by name", () => {
  const cases: { lines: string[]; file: string; to: string }[] = [
    { lines: ["L1", "L10"], file: "L1 take.wav", to: "L1" },
    { lines: ["L1", "L10"], file: "L10.wav", to: "L10" },
    { lines: ["L1", "L2"], file: "L1-L2.wav", to: "" },
    // Case is ignored on both sides; the id keeps the project's spelling.
    { lines: ["ab7"], file: "AB7_final.WAV", to: "ab7" },
    { lines: ["L12"], file: "take_l12.wav", to: "L12" },
    // Letters or digits next to the id hide it; other characters part words.
    { lines: ["L1"], file: "xL1.wav", to: "" },
    { lines: ["L1"], file: "L12.wav", to: "" },
    { lines: ["L1"], file: "сцена L1 дубль.wav", to: "L1" },
    { lines: ["L1"], file: "L1.L1.wav", to: "L1" },
    // The longest id found wins over a shorter one in the same name.
    { lines: ["A1", "A1-2"], file: "A1-2 take.wav", to: "A1-2" },
    // Two different ids of the winning length leave it unmatched, a shorter one does not count.
    { lines: ["K1", "AB12", "CD34"], file: "K1 AB12 CD34.wav", to: "" },
    { lines: ["L7"], file: "nothing.wav", to: "" },
  ];
  it.each(cases)("$file with lines $lines goes to “$to”", ({ lines, file, to }) => {
    expect(matchByName([item(file)], lines.map((id) => line(id)))).toEqual([to]);
  });

  it("skips cut lines and files with a problem", () => {
    expect(matchByName([item("L1.wav"), item("L2.wav", { problem: broken })], [line("L1", undefined, 2), line("L2")])).toEqual(["", ""]);
  });
});

describe("a folder's files matched in order", () => {
  const lines = [line("L1", "R1"), line("L2", "R2"), line("L3", "R1"), line("L4", "R1", 3), line("L5", "R1")];

  it("sorts the names in natural order, case and accents ignored, and takes the uncut lines in script order", () => {
    const items = [item("take10.wav"), item("Take2.wav"), item("tåke3.wav"), item("take1.wav")];
    expect(matchInOrder(items, lines, "")).toEqual(["L5", "L2", "L3", "L1"]);
    expect(["b", "Á", "a10", "a9"].sort(naturalOrder)).toEqual(["Á", "a9", "a10", "b"]);
  });

  it("takes only the chosen role's lines, and files beyond them stay without a line", () => {
    const items = [item("1.wav"), item("2.wav"), item("3.wav"), item("4.wav")];
    expect(matchInOrder(items, lines, "R1")).toEqual(["L1", "L3", "L5", ""]);
    expect(matchInOrder(items, lines, "R2")).toEqual(["L2", "", "", ""]);
  });

  it("leaves out files with a problem, which take no line from the others", () => {
    const items = [item("1.wav"), item("2.wav", { problem: broken }), item("3.wav")];
    expect(matchInOrder(items, lines, "")).toEqual(["L1", "", "L2"]);
  });
});

describe("a package's takes matched to lines", () => {
  const project = [line("L1"), line("Ab2"), line("L3", undefined, 1)];
  const packageLines: ExchangeLine[] = [
    { id: "L1", sent: "k1", text: "one", window: [0, 10] },
    { id: "L3", sent: "k3", text: "three", window: [0, 10] },
    { id: "N1", text: "new one", window: [5, 50] },
    { id: "N2", sent: "k", text: "sent but gone", window: [5, 50] },
    { id: "N3", text: "  ", window: [5, 50] },
    { id: "N4", text: "no window" },
  ];
  const cases: { name: string; item: Partial<InspectItem>; to: string }[] = [
    { name: "its own line", item: { line: "L1" }, to: "L1" },
    { name: "a line of another case", item: { line: "ab2" }, to: "Ab2" },
    { name: "a problem", item: { line: "L1", problem: broken }, to: "" },
    { name: "a duplicate", item: { line: "L1", duplicate: true }, to: "" },
    { name: "a cut line, which the package sent", item: { line: "L3" }, to: "" },
    { name: "a line the actor added, with text and window", item: { line: "N1" }, to: "+N1" },
    { name: "a line that was sent", item: { line: "N2" }, to: "" },
    { name: "a line without text", item: { line: "N3" }, to: "" },
    { name: "a line without window", item: { line: "N4" }, to: "" },
    { name: "a line the package lacks", item: { line: "Q9" }, to: "" },
    { name: "no line at all", item: { line: null }, to: "" },
  ];
  it.each(cases)("$name goes to “$to”", ({ item: more, to }) => {
    expect(matchPackage({ items: [item("t.wav", more)], lines: packageLines }, project)).toEqual([to]);
  });

  it("offers as new lines only the creatable package lines that its items name and the project lacks", () => {
    const items = ["L1", "ab2", "N1", "N2", "N3", "N4"].map((id) => item(`${id}.wav`, { line: id }));
    const offered = [...packageLines, { id: "AB2", text: "held already", window: [0, 5] as [number, number] }, { id: "N9", text: "unnamed", window: [0, 5] as [number, number] }];
    expect(newLineChoices({ items, lines: offered }, project)).toEqual(["+N1"]);
  });
});
