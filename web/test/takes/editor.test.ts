import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Edit } from "../../src/bridge/project_records";
import { appState } from "../../src/state/app_state";
import { flush, store } from "../../src/state/project/project_store";
import { takeUrl } from "../../src/playback/take_audio";
import { addEdit, closeEditor, editor, editorTakeGone, edits, openEditor, previewEdits, saveEdits, undoEdit, giveToLine } from "../../src/takes/editor";
import { setLang } from "../../src/texts/text";
import { studioUrl } from "../../src/bridge/studio_url";
import { context, decodedOf, decodedTable, resetEngine } from "../playback/fake_engine";
import { openTestProject } from "../playback/project_fixture";
import { answerIpc, settle, type Answer, type Call } from "../support/ipc";
import { heldIpc } from "./takes_fixture";

const statusText = () => appState.status.parts.map((part) => part.text).join("");
const lines = [
  { id: "L1", text: "Добрий вечір", window: [100, 150] as [number, number] },
  { id: "L2", text: "Дякую", window: [200, 250] as [number, number] },
];
const cut = (from: number, to: number): Edit => ({ op: "cut", from, to });
const saved = (file: string, meta = {}) => ({ json: { file, seconds: 1.5, meta: { kind: "edit", ...meta } } });

function project(takes: Record<string, object> = {}) {
  const files = ["L1-t1.wav", "L1-t2.wav", ...Object.keys(takes).filter((file) => !file.startsWith("L1-t1") && !file.startsWith("L1-t2"))];
  const open = openTestProject({ lines, takes: files, state: { takes: { "L1-t1.wav": { filmStart: 3.5, clock: "picture" }, ...takes } } });
  for (const file of files) decodedTable.set(takeUrl("p1", file), decodedOf(6));
  return open;
}

// Answers every command from the table; unlisted ones with null.
const answering = (table: Record<string, (call: Call) => Answer>) => answerIpc((call) => table[call.name]?.(call) ?? { json: null });

beforeEach(() => {
  setLang("en");
  resetEngine();
});
afterEach(async () => {
  closeEditor();
  await flush().catch(() => {});
  store.project = null;
  vi.unstubAllGlobals();
});

describe("opening", () => {
  it("opens an edited take as its source with a copy of its edits, and saving makes another new take", async () => {
    const made: Edit[] = [cut(0, 1.5), { op: "gain", from: 2, to: 3, db: -6 }];
    const open = project({ "L1-t3.wav": { kind: "edit", source: "L1-t1.wav", edits: made, filmStart: 5, clock: "none" } });
    await openEditor("L1-t3.wav");
    expect([editor.file, editor.opened, edits()]).toEqual(["L1-t1.wav", "L1-t3.wav", made]);
    expect(edits()).not.toBe(open.state.takes["L1-t3.wav"].edits);
    const calls = answering({ render_edit: () => saved("L1-t4.wav", { source: "L1-t1.wav" }), open_project: () => ({ json: null }) });
    await saveEdits();
    const render = calls.find((call) => call.name === "render_edit");
    // The origin reaches back by the leading cut: the piece keeps its film position.
    expect(render?.json).toEqual({ id: "p1", take: "L1-t1.wav", edits: made, origin: 3.5, to: null });
    expect(appState.selTake).toBe("L1-t4.wav");
    expect(open.state.takes["L1-t4.wav"]).toMatchObject({ kind: "edit", source: "L1-t1.wav" });
    expect(open.state.takes["L1-t3.wav"].edits).toEqual(made);
    expect(statusText()).toBe("Take L1-t4: take L1-t1 with edits (2). Take L1-t1 itself is unchanged.");
  });

  it("opens an edit whose source is gone as itself, with no edits, and keeps a document per take", async () => {
    project({ "L1-t3.wav": { kind: "edit", source: "L1-t9.wav", edits: [cut(0, 1)] } });
    await openEditor("L1-t3.wav");
    expect([editor.file, edits()]).toEqual(["L1-t3.wav", []]);
    editor.sel = [1, 2];
    addEdit("mute");
    await openEditor("L1-t2.wav");
    expect(edits()).toEqual([]);
    await openEditor("L1-t3.wav");
    expect(edits()).toEqual([{ op: "mute", from: 1, to: 2 }]);
    expect(editor.sel).toBeNull();
  });

  it("shows why a take did not open", async () => {
    project();
    decodedTable.delete(takeUrl("p1", "L1-t2.wav"));
    await openEditor("L1-t2.wav");
    expect(editor.audio).toBeNull();
    expect(statusText()).toMatch(/^Take L1-t2 didn't open: /);
  });

  it("counts as gone when its take leaves the current line or the project", async () => {
    const open = project();
    await openEditor("L1-t2.wav");
    expect(editorTakeGone()).toBe(false);
    appState.lineIx = 1;
    expect(editorTakeGone()).toBe(true);
    appState.lineIx = 0;
    open.takes = open.takes.filter((take) => take.file !== "L1-t2.wav");
    expect(editorTakeGone()).toBe(true);
  });
});

describe("previews and renders", () => {
  it("drops a preview answer after the project changed", async () => {
    project();
    await openEditor("L1-t1.wav");
    editor.sel = [1, 2];
    addEdit("mute");
    const calls = answering({ preview_edit: () => ({ json: ".cache/L1-t1.eabc.wav" }) });
    const pending = previewEdits(false);
    project();
    await pending;
    await settle();
    expect(calls.map((call) => call.name)).toEqual(["preview_edit"]);
    expect(appState.playing).toBeNull();
  });

  it("drops a preview answer after a newer request", async () => {
    project();
    decodedTable.set(studioUrl("p1", "processed/preview/.cache/L1-t1.eabc.wav"), decodedOf(5));
    await openEditor("L1-t1.wav");
    editor.sel = [1, 2];
    addEdit("mute");
    const held = heldIpc();
    const pending = previewEdits(false);
    await settle();
    expect(editor.busy).toBe(true);
    // Not while busy: a second edited preview is not asked for.
    await previewEdits(false);
    await settle();
    expect(held.map((call) => call.name)).toEqual(["preview_edit"]);
    // The unedited take is a newer request: it plays, and the render's answer is dropped.
    await previewEdits(true);
    expect(appState.playing).toEqual({ kind: "solo", file: "L1-t1.wav" });
    held[0].answer(200, ".cache/L1-t1.eabc.wav");
    await pending;
    expect([appState.playing, editor.busy]).toEqual([{ kind: "solo", file: "L1-t1.wav" }, false]);
  });

  it("plays the preview from the listening start mapped through the cuts", async () => {
    project();
    decodedTable.set(studioUrl("p1", "processed/preview/.cache/L1-t1.eabc.wav"), decodedOf(5));
    await openEditor("L1-t1.wav");
    editor.sel = [1, 2];
    addEdit("cut");
    editor.sel = null;
    editor.at = 2.5;
    answering({ preview_edit: () => ({ json: ".cache/L1-t1.eabc.wav" }) });
    await previewEdits(false);
    expect(appState.playing).toEqual({ kind: "solo", file: "edit:L1-t1.wav" });
    expect(context.sources.at(-1)?.started?.offset).toBeCloseTo(1.5, 9);
  });

  it.each([
    ["a failed preview", "preview_edit", () => previewEdits(false), /^The edits can't be previewed: /],
    ["a failed render", "render_edit", () => saveEdits(), /^The edits couldn't be rendered: The edit leaves nothing of the take/],
  ])("%s leaves the list as it was", async (_name, command, run, shown) => {
    project();
    await openEditor("L1-t1.wav");
    editor.sel = [0, 6];
    addEdit("cut");
    const before = edits();
    answering({ [command]: () => ({ status: 500, json: { code: "edit.empty" } }) });
    await run();
    expect(edits()).toBe(before);
    expect(statusText()).toMatch(shown);
    undoEdit();
    expect(edits()).toEqual([]);
  });

  it("gives a piece to another line with the cuts around it and the source's origin", async () => {
    project();
    await openEditor("L1-t1.wav");
    editor.sel = [2, 3.5];
    const calls = answering({ render_edit: () => saved("L2-t1.wav") });
    await giveToLine("L2");
    expect(calls.find((call) => call.name === "render_edit")?.json).toEqual({ id: "p1", take: "L1-t1.wav", edits: [cut(0, 2), cut(3.5, 6)], origin: 3.5, to: "L2" });
    expect(statusText()).toBe("The piece 2.00–3.50 s of take L1-t1 is now take L2-t1 of line L2.");
    expect(edits()).toEqual([]);
  });
});
