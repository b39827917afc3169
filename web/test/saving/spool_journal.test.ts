import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { closeJournal, journalSink, openJournals, type FilmPlace } from "../../src/saving/journal";
import { compRecipe, type CompPart } from "../../src/saving/save_comp";
import { spoolTake } from "../../src/saving/spool";
import { fitSpoolError, largestSpoolError } from "../../src/saving/spool_error";
import { appState, clearBanner } from "../../src/state/app_state";
import { recovery } from "../../src/saving/recovery";
import { answerIpc, settle } from "../support/ipc";
import { fakeServices, restoreServices } from "./fakes";

const bytes = (value: unknown) => new TextEncoder().encode(JSON.stringify(value)).length;

beforeEach(() => void fakeServices());
afterEach(() => {
  restoreServices();
  recovery.takes = [];
  clearBanner();
});

describe("the error record the spool keeps", () => {
  it.each([
    ["a short record, whole", { code: "io", params: { detail: "disk full", file: "a.wav" } }, { code: "io", params: { detail: "disk full", file: "a.wav" } }],
    ["a record without a detail, as its code", { code: "io", params: { file: "x".repeat(3000) } }, { code: "io" }],
  ])("keeps %s", (_name, record, kept) => {
    expect(fitSpoolError(record)).toEqual(kept);
  });

  it.each([
    ["ASCII", "a"],
    ["Cyrillic, two bytes each", "ї"],
    ["quotes and line breaks, escaped", '"\n'],
    ["emoji, never split", "🎙"],
  ])("cuts a long detail of %s to fit, code first", (_name, unit) => {
    const record = { code: "take.notSaved", params: { detail: unit.repeat(4000), file: "f".repeat(500) } };
    const kept = fitSpoolError(record);
    expect(Object.keys(kept)).toEqual(["code", "params"]);
    expect(kept.code).toBe("take.notSaved");
    const detail = kept.params!.detail as string;
    expect(detail.endsWith("…")).toBe(true);
    expect(unit.repeat(4000).startsWith(detail.slice(0, -1))).toBe(true);
    expect(detail).not.toMatch(/[\uD800-\uDBFF]…$/);
    expect(bytes(kept)).toBeLessThanOrEqual(largestSpoolError);
    expect(bytes(kept)).toBeGreaterThan(largestSpoolError - 8);
  });

  it("replaces lone surrogates, which a header cannot carry", () => {
    const kept = fitSpoolError({ code: "internal", params: { detail: "bad \uD800 text" } });
    expect(kept.params!.detail).toBe("bad \uFFFD text");
    expect(() => encodeURIComponent(JSON.stringify(kept))).not.toThrow();
  });

  it("sends the spool a header that always fits, however long the failure", async () => {
    const calls = answerIpc((call) => (call.name === "spool_take" ? { status: 400, json: { code: "request.invalid" } } : { json: null }));
    const entry = {
      project: "p1", title: "Сад", line: "L1", capture: crypto.randomUUID(), meta: {}, seconds: 1,
      error: { code: "internal", params: { detail: "Помилка: ".repeat(800) } }, wav: new Uint8Array(8), spooled: false, spoolError: null,
    };
    expect(await spoolTake(entry)).toBe(false);
    const header = decodeURIComponent(calls[0].headers["x-error"]);
    expect(new TextEncoder().encode(header).length).toBeLessThanOrEqual(largestSpoolError);
    expect(JSON.parse(header).code).toBe("internal");
    // The list keeps the whole record.
    expect(recovery.takes[0].error).toEqual(entry.error);
  });

  it("drops the spooled copy of an entry let go of while it was being spooled", async () => {
    const calls = answerIpc((call) => {
      if (call.name === "spool_take") recovery.takes = [];
      return { json: { capture: "c" } };
    });
    const entry = { project: "p1", title: "", line: "L1", capture: "c1", meta: {}, seconds: 1, error: { code: "io" }, wav: new Uint8Array(8), spooled: false, spoolError: null };
    expect(await spoolTake(entry)).toBe(true);
    expect(calls.map((call) => [call.name, call.json])).toEqual([["spool_take", undefined], ["drop_spool", { capture: "c1" }]]);
  });
});

describe("the capture journal", () => {
  it("opens the journal on the first send with the film position of then, appends every block and closes it after the take", async () => {
    const calls = answerIpc();
    const head = { capture: "j1", project: "p1", line: "L1", rate: 48000, variant: "full" as const };
    let place: FilmPlace | null = null;
    const sink = journalSink(head, () => place);
    place = { filmStart: 12.5, clock: "picture" };
    expect(openJournals.has("j1")).toBe(true);
    await sink.send(0, 0, new Float32Array([0.5, -0.5]));
    await sink.send(1, 2, new Float32Array([0.25]));
    let stored!: () => void;
    closeJournal("j1", new Promise<void>((resolve) => (stored = resolve)));
    await settle();
    expect(calls.map((call) => call.name)).toEqual(["journal_open", "journal_append", "journal_append"]);
    stored();
    await settle();
    await settle();
    expect(calls[0].json).toEqual({ meta: { ...head, filmStart: 12.5, clock: "picture" } });
    expect([calls[1].headers["x-seq"], calls[1].headers["x-at"], calls[2].headers["x-seq"], calls[2].headers["x-at"]]).toEqual(["0", "0", "1", "2"]);
    expect(Array.from(new Float32Array(calls[1].bytes!.buffer))).toEqual([0.5, -0.5]);
    expect(calls[3]).toMatchObject({ name: "journal_close", json: { capture: "j1" } });
    expect(openJournals.has("j1")).toBe(false);
  });

  it("opens again after a failed open and shows its failure in the banner", async () => {
    let refuse = true;
    const calls = answerIpc((call) => (call.name === "journal_open" && refuse ? { status: 400, json: { code: "io", params: { detail: "full" } } } : { json: null }));
    const sink = journalSink({ capture: "j2", project: "p1", line: "L1", rate: 48000 });
    const failure = await sink.send(0, 0, new Float32Array(1)).catch((error: unknown) => error);
    sink.failed(failure);
    expect(appState.banner?.msg).toBe("The take's backup can't be written to disk: A file operation failed (full). Recording goes on.");
    refuse = false;
    await sink.send(0, 0, new Float32Array(1));
    expect(calls.map((call) => call.name)).toEqual(["journal_open", "journal_open", "journal_append"]);
    closeJournal("j2");
  });
});

describe("a punch-in's comp", () => {
  const part = (at: number, punch: number, seconds: number): CompPart => ({
    capture: crypto.randomUUID(), journaled: Promise.resolve(true), at, punch, pcm: new Float32Array(seconds * 100), sr: 100, take: new Promise(() => {}),
  });

  it("joins the parts at their punch points and drops pieces under 0.05 s", () => {
    const parts = [part(10, 10, 4), part(11, 12, 3), part(11.5, 12.03, 4)];
    const { recipe, first } = compRecipe(parts, ["L1-t1.wav", "L1-t2.wav", "L1-t3.wav"]);
    expect(first).toBe(10);
    expect(recipe.map((piece) => piece.take)).toEqual(["L1-t1.wav", "L1-t3.wav"]);
    expect(recipe[0]).toEqual({ take: "L1-t1.wav", from: 0, to: 2, at: 0, fade: 0.03 });
    expect(recipe[1].from).toBeCloseTo(0.53, 9);
    expect(recipe[1].to).toBeCloseTo(4, 9);
    expect(recipe[1].at).toBeCloseTo(2.03, 9);
  });

  it("starts the first part, whose punch point is −∞, at its first sample, in numbers the request carries", () => {
    const parts = [part(9.5, -Infinity, 4), part(11, 12, 3)];
    const { recipe, first } = compRecipe(parts, ["L1-t1.wav", "L1-t2.wav"]);
    expect(first).toBe(9.5);
    expect(JSON.parse(JSON.stringify(recipe))).toEqual([
      { take: "L1-t1.wav", from: 0, to: 2.5, at: 0, fade: 0.03 },
      { take: "L1-t2.wav", from: 1, to: 3, at: 2.5, fade: 0.03 },
    ]);
  });
});
