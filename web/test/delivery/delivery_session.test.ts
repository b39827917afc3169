// What the Delivery view starts, against stand-in commands: the export that processes first
// and stops when the processing fails, MP4 without picture exporting WAV, a missing original,
// the plan kept, replaced, written and dropped when its project closes, the premaster; busy
// and the job display clear on every path, a closed dialog says nothing and a cancel says the file stayed.
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { DeliveryPlan, MasterState, MixExportResult } from "../../src/bridge/command_records";
import { AppError, errorText, isCancelled } from "../../src/bridge/errors";
import {
  buildPremaster, cancelPlan, delivery, exportMix, planClips, prepareAndExport, projectClosed, writePlan, type DeliveryParts,
} from "../../src/delivery/delivery_session";
import type { OpenProject } from "../../src/state/project/open_project";

const state = (missing: string[] = [], stale: string[] = []): MasterState => ({ premaster: "p", fingerprint: "f", missing, stale, master: null, originals: null });
const saved: MixExportResult = { file: "/out/film.wav", profile: "stream", spec: "", fingerprint: "f", checks: [{ id: "lufs", value: -14, min: -15, max: -13, ok: true, hard: true }] };
const plan = (token: number, extra: Partial<DeliveryPlan> = {}): DeliveryPlan => ({
  dest: "/d", rev: 1, template: "", files: [], duplicates: [], missing: [], replaces: [], token, ...extra,
});

function project(picture = false): OpenProject {
  return { id: "p1", picture, cues: { created: "x", cues: [{ line: "L1" }] }, original: { state: "here", name: "film.mov" }, closed: new AbortController() } as unknown as OpenProject;
}

function rig(open: OpenProject | null = project()) {
  const log: string[] = [];
  let busy = false;
  const parts = {
    current: open,
    stored: { exportProfile: "podcast", exportFormat: "mp4", exportPackage: { template: "  ", changed: true, raw: false, lines: false, trim: false } },
    prefs: () => parts.stored,
    project: () => parts.current,
    busy: () => busy,
    setBusy: (on: boolean) => {
      busy = on;
      log.push(on ? "busy" : "idle");
    },
    clearJob: () => log.push("job cleared"),
    flush: vi.fn(async () => void log.push("flush")),
    master: {
      state: () => null, master: () => null, current: () => false, rendering: () => false, playing: () => false,
      refresh: vi.fn(async (): Promise<MasterState | null> => state()),
      measure: vi.fn(), listen: vi.fn(),
    },
    processTakes: vi.fn(async () => true),
    processFailure: () => "L2: the take is unreadable",
    commands: {
      exportMix: vi.fn(async (): Promise<MixExportResult | null> => saved),
      planStems: vi.fn(async (): Promise<DeliveryPlan | null> => plan(1)),
      exportStems: vi.fn(async () => ({ rev: 3, clips: 2, carried: 0, dest: "/d", aside: null as string | null })),
      dropPlan: vi.fn(async () => null),
      exportPremaster: vi.fn(async () => ({ roles: 2, bed: true, dir: "/s" }) as never),
      open: vi.fn(async () => ({ original: { state: "here", name: "film.mov" } }) as never),
    },
    status: vi.fn((kind: string, message: () => string) => void log.push(`${kind}: ${message()}`)),
    originalMissing: vi.fn(() => void log.push("original missing")),
    usage: vi.fn(),
    errorText,
    isCancelled,
  };
  return { parts, log, asParts: parts as unknown as DeliveryParts & typeof parts };
}

beforeEach(() => {
  delivery.plan = null;
  delivery.last = null;
});

describe("the export with preparation", () => {
  it("processes the listed lines first, then exports and refreshes the master state", async () => {
    const { asParts, log } = rig();
    asParts.master.refresh.mockResolvedValueOnce(state(["L1", "L2"], ["L3"]));
    await prepareAndExport(asParts);
    expect(asParts.processTakes).toHaveBeenCalledOnce();
    expect(log).toEqual(["busy: Processing the lines first, then building the mix", "busy: Lines processed; building the mix", "busy", "flush", "ok: Saved /out/film.wav: Loudness −14.0 LUFS (−15.0…−13.0).", "idle", "job cleared"]);
    expect(asParts.master.refresh).toHaveBeenCalledTimes(2);
    expect(delivery.last).toEqual({ project: "p1", result: saved });
  });

  it("stops with the processing log when the processing fails", async () => {
    const { asParts, log } = rig();
    asParts.master.refresh.mockResolvedValueOnce(state(["L2"]));
    asParts.processTakes.mockResolvedValueOnce(false);
    await prepareAndExport(asParts);
    expect(asParts.commands.exportMix).not.toHaveBeenCalled();
    expect(log.at(-1)).toBe("err: Processing before the export failed: L2: the take is unreadable");
  });

  it("stops without a word when the project closed while processing", async () => {
    const { asParts, log } = rig();
    asParts.master.refresh.mockResolvedValueOnce(state(["L2"]));
    asParts.processTakes.mockImplementationOnce(async () => {
      asParts.current!.closed.abort();
      return true;
    });
    await prepareAndExport(asParts);
    expect(asParts.commands.exportMix).not.toHaveBeenCalled();
    expect(log).toEqual(["busy: Processing the lines first, then building the mix"]);
  });

  it("names the master state's failure as the mix's", async () => {
    const { asParts, log } = rig();
    asParts.master.refresh.mockRejectedValueOnce(new AppError("io", { detail: "disk full" }));
    await prepareAndExport(asParts);
    expect(log).toEqual([expect.stringMatching(/^err: The mix couldn't be built: .*disk full/)]);
    expect(asParts.processTakes).not.toHaveBeenCalled();
  });

  it("is refused while something else is busy", async () => {
    const { asParts } = rig();
    asParts.setBusy(true);
    await prepareAndExport(asParts);
    expect(asParts.master.refresh).not.toHaveBeenCalled();
  });
});

describe("the export of the mix", () => {
  it("exports WAV for a stored MP4 without picture, and MP4 with picture, with the profile chosen", async () => {
    const { asParts } = rig(project(false));
    await exportMix(asParts);
    expect(asParts.commands.exportMix).toHaveBeenLastCalledWith("p1", { profile: "podcast", format: "wav" });
    expect(asParts.usage.mock.calls).toEqual([["first_export", {}], ["export_format", { format: "wav" }]]);
    asParts.current = project(true);
    asParts.stored.exportProfile = "loud";
    await exportMix(asParts);
    expect(asParts.commands.exportMix).toHaveBeenLastCalledWith("p1", { profile: "stream", format: "mp4" });
  });

  it("clears the status line for a closed dialog, says a cancelled export left the file, and clears busy and the job", async () => {
    const { asParts, log } = rig();
    asParts.commands.exportMix.mockResolvedValueOnce(null);
    await exportMix(asParts);
    asParts.commands.exportMix.mockRejectedValueOnce(new AppError("cancelled"));
    await exportMix(asParts);
    expect(log).toEqual([
      "busy", "flush", "ok: ", "idle", "job cleared",
      "busy", "flush", "ok: Export cancelled; the earlier file is as it was", "idle", "job cleared",
    ]);
    expect(asParts.usage).not.toHaveBeenCalled();
  });

  it("shows a profile's failed checks as the mix's failure", async () => {
    const { asParts, log } = rig();
    asParts.commands.exportMix.mockRejectedValueOnce(new AppError("mix.failedChecks", { checks: [{ id: "lufs", value: -30 }] }));
    await exportMix(asParts);
    expect(log).toContain("err: The mix couldn't be built: The file wasn't saved: it failed the profile check (Loudness: −30.0)");
  });

  it("offers to find a moved original when an MP4 failed and open_project reports it missing", async () => {
    const { asParts, log } = rig(project(true));
    asParts.commands.exportMix.mockRejectedValueOnce(new AppError("delivery.originalMissing", { name: "film.mov" }));
    asParts.commands.open.mockResolvedValueOnce({ original: { state: "missing", name: "film.mov" } } as never);
    await exportMix(asParts);
    expect(asParts.originalMissing).toHaveBeenCalledWith(asParts.current);
    expect(asParts.current!.original).toEqual({ state: "missing", name: "film.mov" });
    expect(log).toEqual(["busy", "flush", "original missing", "idle", "job cleared"]);
  });

  it("refuses without a cue list", async () => {
    const open = project();
    open.cues = null;
    const { asParts } = rig(open);
    await exportMix(asParts);
    expect(asParts.commands.exportMix).not.toHaveBeenCalled();
  });
});

describe("clips by role", () => {
  it("plans with the trimmed template as null, keeps the plan and drops the one it replaces", async () => {
    const { asParts } = rig();
    await planClips(asParts);
    expect(asParts.commands.planStems).toHaveBeenCalledWith("p1", { template: null, changed: true, raw: false, lines: false, trim: false });
    asParts.commands.planStems.mockResolvedValueOnce(plan(2));
    await planClips(asParts);
    expect(delivery.plan?.plan.token).toBe(2);
    expect(asParts.commands.dropPlan.mock.calls).toEqual([[1]]);
  });

  it("drops a plan answered after its project closed, and says why planning failed", async () => {
    const { asParts, log } = rig();
    asParts.commands.planStems.mockImplementationOnce(async () => {
      asParts.current!.closed.abort();
      return plan(5);
    });
    await planClips(asParts);
    expect(delivery.plan).toBeNull();
    expect(asParts.commands.dropPlan.mock.calls).toEqual([[5]]);
    asParts.current = project();
    asParts.commands.planStems.mockRejectedValueOnce(new AppError("template.unclosed"));
    await planClips(asParts);
    expect(log.at(-1)).toMatch(/^err: The export couldn't be planned: /);
  });

  it("writes the kept plan and words the delivery, the carried files and the folder set aside", async () => {
    const { asParts, log } = rig();
    await planClips(asParts);
    await writePlan(asParts);
    expect(asParts.commands.exportStems).toHaveBeenCalledWith("p1", 1);
    expect(delivery.plan).toBeNull();
    expect(log.slice(-3)).toEqual(["ok: Delivery 3: 2 clips in /d.", "idle", "job cleared"]);
    expect(asParts.usage.mock.calls).toEqual([["first_export", {}], ["export_format", { format: "package" }]]);
    await planClips(asParts);
    asParts.commands.exportStems.mockResolvedValueOnce({ rev: 4, clips: 1, carried: 3, dest: "/d", aside: "/d-3" });
    await writePlan(asParts);
    expect(log.at(-3)).toBe("ok: Delivery 4: 1 clip, 3 carried over unchanged, in /d. The previous delivery was set aside in /d-3.");
    await planClips(asParts);
    asParts.commands.exportStems.mockRejectedValueOnce(new AppError("delivery.planStale"));
    await writePlan(asParts);
    expect(log.slice(-3)).toEqual(["err: The export failed: The delivery plan is out of date: plan it again", "idle", "job cleared"]);
  });

  it("never writes a plan with duplicate names", async () => {
    const { asParts } = rig();
    asParts.commands.planStems.mockResolvedValueOnce(plan(3, { duplicates: ["a.wav"] }));
    await planClips(asParts);
    await writePlan(asParts);
    expect(asParts.commands.exportStems).not.toHaveBeenCalled();
    expect(delivery.plan?.plan.token).toBe(3);
  });

  it("drops the kept plan when the project closes or the plan is cancelled; a failed drop is only logged", async () => {
    const { asParts, log } = rig();
    await planClips(asParts);
    asParts.commands.dropPlan.mockRejectedValueOnce(new AppError("internal", { detail: "gone" }));
    projectClosed(asParts);
    await Promise.resolve();
    expect(delivery.plan).toBeNull();
    expect(asParts.commands.dropPlan.mock.calls).toEqual([[1]]);
    expect(log).toEqual(["flush"]);
    asParts.commands.planStems.mockResolvedValueOnce(plan(8));
    await planClips(asParts);
    cancelPlan(asParts);
    expect(asParts.commands.dropPlan.mock.calls).toEqual([[1], [8]]);
    projectClosed(asParts);
    expect(asParts.commands.dropPlan).toHaveBeenCalledTimes(2);
  });
});

describe("premaster stems", () => {
  it("builds them, words the result and sends the usage; a failure names the stems", async () => {
    const { asParts, log } = rig();
    await buildPremaster(asParts);
    expect(log).toEqual(["busy", "flush", "ok: Premaster stems: 2 roles, the dialogue and the bed in /s.", "idle", "job cleared"]);
    expect(asParts.usage.mock.calls).toEqual([["first_export", {}], ["export_format", { format: "stems" }]]);
    asParts.commands.exportPremaster.mockRejectedValueOnce(new AppError("delivery.folderTaken", { folder: "/s" }));
    await buildPremaster(asParts);
    expect(log.slice(-3)).toEqual(["err: The stems couldn't be built: /s already holds files that are not a premaster: choose another folder", "idle", "job cleared"]);
  });
});
