// The automatic markup's plan over a recorded draft, its limits, and applying it in two
// undo steps.
import { beforeEach, describe, expect, it } from "vitest";
import type { AutoDraft } from "../../src/bridge/command_records";
import { markupPlan, type PlanInput } from "../../src/views/markup/auto_markup/markup_plan";
import { applyMarkup, autoMarkup, plan } from "../../src/views/markup/auto_markup/auto_markup_state";
import { store, undo } from "../../src/state/project/project_store";
import { nativeOk } from "../fixtures/native_answers";
import { openTestProject } from "../playback/project_fixture";

// Two lines in two voices: "Hi." at frames 0…68 and "Yes." at 82…153.
const twoBands = nativeOk<AutoDraft>("auto_markup_two_bands");

const line = (id: string, at: number) => ({ id, text: id, window: [at, at + 10] as [number, number] });

function planOf(parts: Partial<PlanInput>) {
  return markupPlan({ draft: twoBands, lines: [], roles: [], choices: [null, null], mode: "append", skipMusic: false, hasTakes: () => false, ...parts });
}

describe("the markup plan", () => {
  it("appends the drafts to every line, and in replace mode keeps only lines with takes", () => {
    const lines = [line("L1", 40), line("L2", 100)];
    const appended = planOf({ lines });
    expect(appended).toMatchObject({ perSpeaker: [1, 1], removed: [], total: 4, problem: null });
    const replaced = planOf({ lines, mode: "replace", hasTakes: (id) => id === "L2" });
    expect(replaced.kept.map((l) => l.id)).toEqual(["L2"]);
    expect(replaced.removed).toEqual(["L1"]);
    expect(replaced.total).toBe(3);
  });

  it("with 'Skip music' leaves music out, and with every line music has nothing to add", () => {
    const music: AutoDraft = { ...twoBands, lines: twoBands.lines.map((l) => ({ ...l, flags: ["music"] })) };
    const skipped = planOf({ draft: music, skipMusic: true });
    expect(skipped.drafts).toEqual([]);
    expect(skipped.total).toBe(0);
    expect(planOf({ draft: music }).drafts).toHaveLength(2);
  });

  it("refuses more than 4000 lines in all and more than 64 roles with the new ones", () => {
    const many: AutoDraft = { ...twoBands, lines: Array.from({ length: 2000 }, () => twoBands.lines).flat() };
    expect(planOf({ draft: many, lines: [line("L1", 0)] }).problem).toEqual({ key: "tooManyLines", n: 4001, max: 4000 });
    expect(planOf({ draft: many }).problem).toBeNull();
    const roles = Array.from({ length: 63 }, (_, k) => ({ id: `R${k + 1}`, name: `R${k + 1}` }));
    expect(planOf({ roles, choices: [{ kind: "new", name: "" }, { kind: "role", id: "R1" }] }).problem).toBeNull();
    expect(planOf({ roles, choices: [{ kind: "new", name: "" }, { kind: "new", name: "" }] }).problem).toEqual({ key: "tooManyRoles" });
  });
});

describe("applying the markup", () => {
  beforeEach(() => {
    openTestProject({ lines: [line("L1", 300), line("L2", 400)], roles: [{ id: "R1", name: "Ann" }], takes: ["L2-t1.wav"], trash: ["L1-t1.wav"] });
    Object.assign(autoMarkup, { draft: twoBands, project: "p1", choices: [{ kind: "role", id: "R1" }, { kind: "new", name: "  Bob  " }], mode: "replace", skipMusic: false });
  });

  it("replaces the lines without live takes, gives the drafts fresh ids and roles, and undoes in two steps", () => {
    expect(plan.value?.removed).toEqual(["L1"]);
    store.project!.state.lines.L1 = { status: "retake" };
    applyMarkup();
    const script = store.project!.script;
    expect(script.roles).toEqual([{ id: "R1", name: "Ann" }, { id: "R2", name: "Bob" }]);
    expect(script.lines.map((l) => [l.id, l.text, l.window, l.roleId])).toEqual([
      ["L3", "Hi.", [0, 68], "R1"],
      ["L4", "Yes.", [82, 153], "R2"],
      ["L2", "L2", [400, 410], undefined],
    ]);
    expect(store.project!.state.lines.L1).toBeUndefined();
    expect(autoMarkup.draft).toBeNull();
    undo();
    expect(store.project!.script.lines.map((l) => l.id)).toEqual(["L1", "L2"]);
    expect(store.project!.state.lines.L1).toEqual({ status: "retake" });
    expect(store.project!.script.roles.map((r) => r.name)).toEqual(["Ann", "Bob"]);
    undo();
    expect(store.project!.script.roles.map((r) => r.name)).toEqual(["Ann"]);
  });

  it("names a new role left empty after its speaker", () => {
    autoMarkup.choices = [null, { kind: "new", name: " " }];
    applyMarkup();
    expect(store.project!.script.roles.map((r) => r.name)).toEqual(["Ann", "Speaker 2"]);
    expect(store.project!.script.lines.find((l) => l.text === "Hi.")?.roleId).toBeUndefined();
  });
});
