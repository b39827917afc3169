import { mount } from "@vue/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import RecoveryList from "../../src/main/frame/RecoveryList.vue";
import { journalSink } from "../../src/saving/journal";
import { memoryFullMb, memoryLimitBytes } from "../../src/saving/memory_limit";
import { saveComp, saveRun, saveTake, type CompPart } from "../../src/saving/save_take";
import { appState } from "../../src/state/app_state";
import { store } from "../../src/state/project/project_store";
import { exportUnsaved, letGo, listInterrupted, loadSpool, recoverInterrupted, recovery, retryUnsaved } from "../../src/saving/recovery";
import { answerIpc, settle, type Answer, type Call } from "../support/ipc";
import { fakeServices, openProject, passCapture, restoreServices, takeRecord } from "./fakes";

// The journal this window opened for a capture while recording it.
const journaled = (capture: string) => void journalSink({ capture, project: "p1", line: "L1", rate: 8000 });

const statusText = () => appState.status.parts.map((part) => part.text).join("");
const refused = (code: string, detail: string): Answer => ({ status: 400, json: { code, params: { detail } } });

// The native side as these tests need it: save_take answers the next take file of its line
// unless `refuse` says otherwise; the project's lists are read back from what was saved.
function native(refuse: (call: Call) => Answer | null = () => null) {
  const files: string[] = [];
  const calls = answerIpc((call) => {
    const refusal = refuse(call);
    if (refusal) return refusal;
    if (call.name === "save_take" || call.name === "save_spooled" || call.name === "journal_recover") {
      const line = call.headers["x-line"] ?? "L1";
      const file = `${line}-t${files.filter((name) => name.startsWith(`${line}-`)).length + 1}.wav`;
      files.push(file);
      return { json: { file, seconds: 0.1, meta: { rate: 8000 }, project: "p1" } };
    }
    if (call.name === "spool_take") {
      return { json: { project: "p1", title: "Сад", line: call.headers["x-line"], capture: call.headers["x-capture"], secs: 0.1, error: JSON.parse(decodeURIComponent(call.headers["x-error"])), meta: {} } };
    }
    if (call.name === "open_project") return { json: { takes: files.map((file, n) => ({ file, seconds: 0.1, n: n + 1 })), trash: [], processed: [] } };
    if (call.name === "save_edit") return { json: 2 };
    return { json: null };
  });
  return { calls, files, named: (name: string) => calls.filter((call) => call.name === name) };
}

beforeEach(() => {
  fakeServices();
  openProject();
});
afterEach(() => {
  restoreServices();
  store.project = null;
  recovery.takes = [];
  recovery.leftovers = [];
  appState.mode = "idle";
  appState.lineIx = 0;
  appState.selTake = null;
});

describe("saving a take", () => {
  it("stores it, closes its journal, adds it to the project and selects it on the current line", async () => {
    const ipc = native();
    const take = takeRecord();
    journaled(take.capture);
    expect(await saveTake(take)).toBe(true);
    await settle();
    const [upload] = ipc.named("save_take");
    expect([upload.headers["x-project"], upload.headers["x-line"], upload.headers["x-capture"]]).toEqual(["p1", "L1", take.capture]);
    expect(JSON.parse(decodeURIComponent(upload.headers["x-meta"]))).toEqual(take.meta);
    expect(upload.bytes!.length).toBe(44 + 3 * 800);
    expect(ipc.named("journal_close").map((call) => call.json)).toEqual([{ capture: take.capture }]);
    expect(store.project!.takes.map((t) => t.file)).toEqual(["L1-t1.wav"]);
    expect(store.project!.state.lines.L1.status).toBeUndefined();
    expect([appState.mode, appState.selTake, appState.status.kind]).toEqual(["idle", "L1-t1.wav", "ok"]);
    expect(statusText()).toContain("Take 1 saved, 0.1 s.");
  });

  it.each([
    ["a peak of -0.3 dBFS without clipped samples", { clipped: 0 }, { peak: -0.3 }, "Take 1 is overloaded (peak −0.3 dBFS)"],
    ["clipped samples under a peak of -6 dBFS", { clipped: 3 }, { peak: -6 }, "Take 1 is overloaded"],
    ["a partner leak", { clipped: 0 }, { guideLeak: -41.5 }, "heard in the microphone (−41.5 dBFS)"],
    ["a free take", { free: true, line: "L2" }, {}, "as new line L2"],
  ])("reports %s", async (_name, fields, meta, shown) => {
    native();
    expect(await saveTake(takeRecord(fields, meta))).toBe(true);
    expect(statusText()).toContain(shown);
  });

  it("plays the new take with autoplay on its current line, with picture when it has a film start", async () => {
    const { prefs } = await import("../../src/state/prefs");
    const worker = fakeServices();
    native();
    prefs.autoPlay = true;
    try {
      await saveTake(takeRecord());
      await saveTake(takeRecord({ line: "L2" }));
    } finally {
      prefs.autoPlay = false;
    }
    expect(worker.played).toEqual(["L1-t1.wav"]);
  });

  it("spools a refused take: it is listed as kept for recovery, without its bytes, its journal closed", async () => {
    const ipc = native((call) => (call.name === "save_take" ? refused("io", "disk full") : null));
    const take = takeRecord();
    journaled(take.capture);
    expect(await saveTake(take)).toBe(false);
    await settle();
    expect(statusText()).toContain("Take NOT saved: A file operation failed (disk full). It's in the recovery list.");
    expect(recovery.takes).toHaveLength(1);
    expect(recovery.takes[0]).toMatchObject({ capture: take.capture, spooled: true, wav: null, title: "Сад", line: "L1" });
    const [spool] = ipc.named("spool_take");
    expect(decodeURIComponent(spool.headers["x-title"])).toBe("Сад");
    expect(JSON.parse(decodeURIComponent(spool.headers["x-error"]))).toEqual({ code: "io", params: { detail: "disk full" } });
    expect(ipc.named("journal_close").map((call) => call.json)).toEqual([{ capture: take.capture }]);
  });

  it("keeps the take in memory when the spool refuses it too, and the list shows that refusal", async () => {
    const ipc = native((call) => (call.name === "save_take" ? refused("io", "disk full") : call.name === "spool_take" ? refused("io", "spool gone") : null));
    const take = takeRecord();
    journaled(take.capture);
    expect(await saveTake(take)).toBe(false);
    await settle();
    expect(recovery.takes[0]).toMatchObject({ spooled: false, spoolError: { code: "io", params: { detail: "spool gone" } } });
    expect(recovery.takes[0].wav!.length).toBe(44 + 3 * 800);
    expect(ipc.named("journal_close")).toEqual([]);
    const list = mount(RecoveryList);
    expect(list.text()).toContain("in memory only");
    expect(list.text()).toContain("The recovery list on disk refused it too");
    expect(list.text()).toContain("spool gone");
    list.unmount();
  });

  it("refuses new passes once the takes in memory fill 384 MiB", () => {
    const entry = { project: "p1", title: "", line: "L1", error: { code: "io" }, meta: {}, seconds: 1, spooled: false, spoolError: null };
    recovery.takes = [{ ...entry, capture: "a", wav: new Uint8Array(memoryLimitBytes - 1) }];
    expect(memoryFullMb()).toBeNull();
    recovery.takes.push({ ...entry, capture: "b", wav: new Uint8Array(1) });
    expect(memoryFullMb()).toBe(384);
  });
});

describe("saving a run", () => {
  const runTakes = () => {
    journaled(passCapture);
    return ["L1", "L2", "L3"].map((line) => takeRecord({ line, capture: crypto.randomUUID() }, { pass: passCapture }));
  };

  it("stores every take in order, closes the pass's journal and selects the first", async () => {
    const ipc = native();
    expect(await saveRun("p1", Promise.resolve(true), runTakes())).toBe(true);
    await settle();
    expect(ipc.named("save_take").map((call) => call.headers["x-line"])).toEqual(["L1", "L2", "L3"]);
    expect(ipc.named("journal_close").map((call) => call.json)).toEqual([{ capture: passCapture }]);
    expect(appState.selTake).toBe("L1-t1.wav");
    expect(statusText()).toContain("Pass saved as 3 takes");
  });

  it("spools a refused part and keeps the pass's journal while a spool fails", async () => {
    const spoolWorks = native((call) => (call.name === "save_take" && call.headers["x-line"] === "L2" ? refused("io", "full") : null));
    expect(await saveRun("p1", Promise.resolve(true), runTakes())).toBe(false);
    await settle();
    expect(statusText()).toContain("The pass was not saved in full");
    expect(spoolWorks.named("journal_close").map((call) => call.json)).toContainEqual({ capture: passCapture });
    recovery.takes = [];
    const spoolFails = native((call) => (call.name === "save_take" && call.headers["x-line"] === "L2") || call.name === "spool_take" ? refused("io", "full") : null);
    expect(await saveRun("p1", Promise.resolve(true), runTakes())).toBe(false);
    await settle();
    expect(spoolFails.named("journal_close")).toEqual([]);
    expect(recovery.takes.map((take) => [take.line, take.spooled])).toEqual([["L2", false]]);
  });

  it("saves a run of one take under the pass's capture, without `pass`", async () => {
    const ipc = native();
    const [first] = runTakes();
    expect(await saveRun("p1", Promise.resolve(true), [first])).toBe(true);
    const [upload] = ipc.named("save_take");
    expect(upload.headers["x-capture"]).toBe(passCapture);
    expect("pass" in JSON.parse(decodeURIComponent(upload.headers["x-meta"]))).toBe(false);
  });
});

describe("saving a punch-in", () => {
  const part = (at: number, punch: number): CompPart => {
    const capture = crypto.randomUUID();
    journaled(capture);
    const pcm = new Float32Array(16000).fill(0.1);
    return { capture, journaled: Promise.resolve(true), at, punch, pcm, sr: 8000, take: Promise.resolve(takeRecord({ capture, pcm, secs: 2 })) };
  };

  it("stores the passes, renders the comp at the punch points and moves the passes to the trash", async () => {
    const ipc = native((call) => (call.name === "render_comp" ? { json: { file: "L1-t3.wav", seconds: 3, meta: {} } } : null));
    const parts = [part(10, 10), part(11, 11.5)];
    expect(await saveComp({ project: "p1", line: "L1", usePic: true, parts })).toBe(true);
    await settle();
    const [render] = ipc.named("render_comp");
    expect(render.json).toEqual({
      id: "p1", line: "L1", origin: 10, parts: ["L1-t1.wav", "L1-t2.wav"],
      recipe: [{ take: "L1-t1.wav", from: 0, to: 1.5, at: 0, fade: 0.03 }, { take: "L1-t2.wav", from: 0.5, to: 2, at: 1.5, fade: 0.03 }],
    });
    expect(ipc.named("trash_take").map((call) => call.json)).toEqual([{ id: "p1", file: "L1-t1.wav" }, { id: "p1", file: "L1-t2.wav" }]);
    expect(ipc.named("journal_close").map((call) => call.json)).toEqual(parts.map((p) => ({ capture: p.capture })));
    expect(statusText()).toBe("Take 3 built, seams: 1. The passes are in the trash.");
    expect(appState.status.actions.map((action) => action.label)).toEqual(["Restore passes"]);
    expect(appState.selTake).toBe("L1-t3.wav");
  });

  it("builds nothing when a pass was refused, which waits in the recovery list", async () => {
    const ipc = native((call) => (call.name === "save_take" && ipc.named("save_take").length === 2 ? refused("io", "full") : null));
    expect(await saveComp({ project: "p1", line: "L1", usePic: false, parts: [part(10, 10), part(11, 11.5)] })).toBe(false);
    expect(ipc.named("render_comp")).toEqual([]);
    expect(statusText()).toContain("Take NOT built: part of it wasn't saved (A file operation failed (full))");
    expect(recovery.takes).toHaveLength(1);
  });
});

describe("the recovery list", () => {
  it("lists the spool's takes once, and lets go of a spooled one with its files, of one in memory with its journal", async () => {
    const spooled = { project: "p1", title: "Сад", line: "L3", capture: "c1", secs: 2.5, error: { code: "io" }, meta: {} };
    const ipc = native((call) => (call.name === "list_spool" ? { json: [spooled] } : null));
    await loadSpool();
    await loadSpool();
    expect(recovery.takes.map((take) => [take.capture, take.seconds, take.spooled])).toEqual([["c1", 2.5, true]]);
    await letGo(recovery.takes[0]);
    expect(ipc.named("drop_spool").map((call) => call.json)).toEqual([{ capture: "c1" }]);
    expect(recovery.takes).toEqual([]);
    journaled("c2");
    recovery.takes = [{ project: "p1", title: "", line: "L1", capture: "c2", error: { code: "io" }, meta: {}, seconds: 1, wav: new Uint8Array(4), spooled: false, spoolError: null }];
    await letGo(recovery.takes[0]);
    await settle();
    expect(ipc.named("drop_spool")).toHaveLength(1);
    expect(ipc.named("journal_close").map((call) => call.json)).toEqual([{ capture: "c2" }]);
    expect(recovery.takes).toEqual([]);
  });

  it("keeps a spooled take listed when the spool cannot drop it", async () => {
    native((call) => (call.name === "drop_spool" ? refused("io", "locked") : null));
    recovery.takes = [{ project: "p1", title: "", line: "L1", capture: "c1", error: { code: "io" }, meta: {}, seconds: 1, wav: null, spooled: true, spoolError: null }];
    await letGo(recovery.takes[0]);
    expect(recovery.takes[0].error).toEqual({ code: "io", params: { detail: "locked" } });
  });

  it("retries a take held in memory with its bytes and a spooled one from the spool", async () => {
    const ipc = native();
    const wav = new Uint8Array([1, 2, 3]);
    recovery.takes = [
      { project: "p1", title: "", line: "L1", capture: "c1", error: { code: "io" }, meta: { rate: 8000 }, seconds: 1, wav, spooled: false, spoolError: null },
      { project: "p1", title: "", line: "L2", capture: "c2", error: { code: "io" }, meta: {}, seconds: 1, wav: null, spooled: true, spoolError: null },
    ];
    await retryUnsaved(recovery.takes[0]);
    expect(statusText()).toBe("Take L1 saved.");
    await retryUnsaved(recovery.takes[0]);
    await settle();
    expect(Array.from(ipc.named("save_take")[0].bytes!)).toEqual([1, 2, 3]);
    expect(ipc.named("save_spooled").map((call) => call.json)).toEqual([{ capture: "c2" }]);
    expect(recovery.takes).toEqual([]);
    expect(store.project!.takes.map((take) => take.file)).toEqual(["L1-t1.wav", "L1-t2.wav"]);
  });

  it("offers a take held in memory as a download named after it, the spooled one through the native dialog", async () => {
    vi.useFakeTimers();
    const clicked: string[][] = [];
    const revoked: string[] = [];
    vi.spyOn(URL, "createObjectURL").mockReturnValue("blob:null/1234");
    vi.spyOn(URL, "revokeObjectURL").mockImplementation((url) => void revoked.push(url));
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push([this.getAttribute("href")!, this.download]);
    });
    const ipc = native();
    try {
      const wav = new Uint8Array([1, 2]);
      await exportUnsaved({ project: "p1", title: "", line: "L4", capture: "0a1b2c3d-9999", error: { code: "io" }, meta: {}, seconds: 1, wav, spooled: false, spoolError: null });
      expect(clicked).toEqual([["blob:null/1234#p1-L4-0a1b2c3d.wav", "p1-L4-0a1b2c3d.wav"]]);
      vi.advanceTimersByTime(9999);
      expect(revoked).toEqual([]);
      vi.advanceTimersByTime(1);
      expect(revoked).toEqual(["blob:null/1234"]);
      await exportUnsaved({ project: "p1", title: "", line: "L4", capture: "c9", error: { code: "io" }, meta: {}, seconds: 1, wav: null, spooled: true, spoolError: null });
      expect(ipc.named("export_spooled").map((call) => (call.json as { capture: string }).capture)).toEqual(["c9"]);
    } finally {
      vi.useRealTimers();
      vi.restoreAllMocks();
    }
  });

  it("writes a failed retry into the entry and keeps it", async () => {
    native((call) => (call.name === "save_spooled" ? refused("spool.wavMissing", "gone") : null));
    recovery.takes = [{ project: "p1", title: "", line: "L2", capture: "c2", error: { code: "io" }, meta: {}, seconds: 1, wav: null, spooled: true, spoolError: null }];
    await retryUnsaved(recovery.takes[0]);
    expect(recovery.takes[0].error).toEqual({ code: "spool.wavMissing", params: { detail: "gone" } });
  });

  it("lists interrupted recordings without this window's open journals and recovers one", async () => {
    const rows = [
      { capture: "j1", project: "p1", line: "L2", started: "2026-01-01T00:00:00Z", seconds: 3 },
      { capture: "j2", project: "p1", line: "L3", seconds: 1 },
    ];
    const ipc = native((call) => (call.name === "journal_list" ? { json: rows } : null));
    expect(await listInterrupted(new Set(["j2"]))).toBe(true);
    expect(await listInterrupted(new Set(["j2"]))).toBe(false);
    expect(recovery.leftovers.map((entry) => entry.capture)).toEqual(["j1"]);
    await recoverInterrupted(recovery.leftovers[0]);
    expect(ipc.named("journal_recover").map((call) => call.json)).toEqual([{ capture: "j1" }]);
    expect(recovery.leftovers).toEqual([]);
    expect(statusText()).toBe("Take L2 recovered.");
    expect(store.project!.takes.map((take) => take.file)).toEqual(["L1-t1.wav"]);
  });
});
