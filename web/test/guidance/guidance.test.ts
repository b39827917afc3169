// The guidance against stand-in hosts: the tip order over used features, the level change,
// the first steps, the coach's search, its close reasons and its automatic bubble.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { nextTick, reactive } from "vue";
import { Guidance } from "../../src/guidance/guidance";
import type { GuidanceHosts } from "../../src/guidance/hosts";
import { stepIds, tips } from "../../src/guidance/tables";
import { nextTip, tipList } from "../../src/guidance/tip_order";
import { watchFeatures, watchSteps } from "../../src/guidance/watchers";
import type { Panel } from "../../src/state/app_state";
import { chooseLevel } from "../../src/state/experience_level";
import { defaultPrefs, prefs } from "../../src/state/prefs";
import type { Workspace } from "../../src/state/prefs";

const ids = (list: { id: string }[]) => list.map((tip) => tip.id);

describe("the tip order", () => {
  it("gives beginners every tip but the pro ones, and the experienced the pro ones first", () => {
    const forNew = ids(tipList("new"));
    expect(forNew).toEqual(ids(tips.filter((tip) => tip.for !== "pro")));
    expect(ids(tipList(""))).toEqual(forNew);
    const forPro = ids(tipList("pro"));
    expect(forPro.slice(0, 7)).toEqual(["perLine", "sync", "nondestructive", "noSave", "numpad", "bed", "stems"]);
    expect(forPro.slice(7)).toEqual(ids(tips.filter((tip) => tip.for === "all")));
    expect(tips).toHaveLength(34);
  });

  const list = tipList("new");
  const everyUsed = [...new Set(tips.map((tip) => tip.used).filter((used) => used !== null))];
  it.each([
    // from, direction, used, expected
    ["", 1, [], "mic"],
    ["", -1, [], "booth"],
    ["mic", -1, [], "booth"],
    ["booth", 1, [], "mic"],
    ["", 1, ["micTest"], "headphones"],
    ["free", 1, ["palette"], "remap"],
    ["remap", -1, ["palette"], "free"],
    ["booth", 1, ["micTest"], "headphones"],
    ["headphones", -1, ["micTest", "booth"], "views"],
    ["free", 1, everyUsed, "views"],
    ["mic", -1, everyUsed, "views"],
    ["perLine", 1, [], "mic"],
  ] as const)("from %s going %i with %j used takes %s", (from, direction, used, expected) => {
    expect(nextTip(list, from, direction, used)?.id).toBe(expected);
  });

  it("takes the plain neighbour, both ways, when every tip of the list is used", () => {
    const usedOnes = list.filter((tip) => tip.used !== null);
    expect(nextTip(usedOnes, "free", 1, everyUsed)?.id).toBe("palette");
    expect(nextTip(usedOnes, "mic", -1, everyUsed)?.id).toBe("booth");
    expect(nextTip(usedOnes, "booth", 1, everyUsed)?.id).toBe("mic");
  });

  it("never offers a beginner who used the palette its tip from Next, unless every tip is used", () => {
    let at = "";
    const seen = new Set<string>();
    for (let i = 0; i < list.length * 2; i++) seen.add((at = nextTip(list, at, 1, ["palette"])!.id));
    expect(seen.has("palette")).toBe(false);
    expect(seen.size).toBe(list.length - 1);
  });
});

// A page's worth of state the guidance reads and drives.
function stand() {
  const app = reactive({ screen: "library" as "library" | "studio", view: "rec" as Workspace, panel: null as Panel, side: "voice" as "voice" | "mix", busy: false, project: false });
  const found = reactive({ targets: {} as Record<string, Element> });
  const log: string[] = [];
  const hosts: GuidanceHosts = {
    prefs,
    save: () => log.push("save"),
    app,
    studio: () => app.screen === "studio" && app.project,
    takeBusy: () => app.busy,
    soundSide: () => app.side,
    chooseLevel,
    switchWorkspace: (to) => {
      log.push(`workspace ${to}`);
      app.view = to;
    },
    showSound: (side, bed) => {
      log.push(`sound ${side}${bed ? " bed" : ""}`);
      app.side = side;
    },
    openInput: () => (app.panel = "input"),
    openPalette: () => (app.panel = "palette"),
    openKeys: () => (app.panel = "help"),
    findTarget: (targets) => targets.map((target) => found.targets[target]).find(Boolean) ?? null,
    reveal: (target) => log.push(`reveal ${target.id}`),
    setTimer: (run, ms) => setTimeout(run, ms) as unknown as number,
    clearTimer: (id) => clearTimeout(id),
  };
  const mark = (id: string) => {
    const element = document.createElement("button");
    element.id = id;
    found.targets[id] = element;
    return element;
  };
  return { app, found, log, hosts, mark, guidance: new Guidance(hosts) };
}

beforeEach(() => {
  Object.assign(prefs, defaultPrefs());
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

describe("the tips and the first steps", () => {
  it.each([
    // first choice, later choice, checklist on after the first
    ["new", "pro", true],
    ["pro", "new", false],
    ["new", "new", true],
  ] as const)("a first %s then %s: the checklist on after the first %s, and not switched on by the later", (first, later, onFirst) => {
    const { guidance } = stand();
    guidance.chooseLevel(first);
    expect(prefs.steps.on).toBe(onFirst);
    expect(prefs.level).toBe(first);
    expect(guidance.state.tip).toBe(tipList(first)[0].id);
    prefs.steps = { ...prefs.steps, on: false };
    guidance.chooseLevel(later);
    expect(prefs.steps.on).toBe(false);
    expect(prefs.level).toBe(later);
    expect(guidance.state.tip).toBe(tipList(later)[0].id);
  });

  it("keeps the done list when the first choice switches the checklist on", () => {
    prefs.steps = { on: false, hidden: true, done: ["open"] };
    stand().guidance.chooseLevel("new");
    expect(prefs.steps).toEqual({ on: true, hidden: false, done: ["open"] });
  });

  it("opens the tips on the tip after the stored one, without a level on the level question", () => {
    const { guidance } = stand();
    guidance.openTips();
    expect(guidance.state).toMatchObject({ tipsOpen: true, tip: "" });
    prefs.level = "new";
    prefs.tipAt = "markup";
    prefs.used = ["palette"];
    guidance.openTips();
    expect(guidance.state.tip).toBe("beeps");
    guidance.stepTip(-1);
    expect([guidance.state.tip, prefs.tipAt]).toEqual(["markup", "markup"]);
  });

  it("ticks steps off in step order once, and starts again from zero after all eight", () => {
    const { guidance, log } = stand();
    guidance.markDone("take");
    guidance.markDone("open");
    guidance.markDone("take");
    expect(prefs.steps.done).toEqual(["open", "take"]);
    expect(log.filter((entry) => entry === "save")).toHaveLength(2);
    guidance.showSteps();
    expect(prefs.steps).toEqual({ on: true, hidden: false, done: ["open", "take"] });
    for (const step of stepIds) guidance.markDone(step);
    guidance.hideSteps();
    expect(prefs.steps.hidden).toBe(true);
    expect(guidance.state.stepsOpen).toBe(false);
    guidance.showSteps();
    expect(prefs.steps).toEqual({ on: true, hidden: false, done: [] });
    expect(guidance.state.stepsOpen).toBe(true);
  });

  it("notes a feature once, from a condition that already holds and from one that comes to", async () => {
    const { guidance } = stand();
    const now = reactive({ palette: true, cycle: false });
    const never = () => false;
    const stop = watchFeatures(
      { palette: () => now.palette, keys: never, rehearse: never, cycle: () => now.cycle, free: never, booth: never, micTest: never, editor: never, preset: never, roomTone: never, auto: never },
      (feature) => guidance.markUsed(feature),
    );
    expect(prefs.used).toEqual(["palette"]);
    now.cycle = true;
    await nextTick();
    now.palette = false;
    await nextTick();
    now.palette = true;
    await nextTick();
    expect(prefs.used).toEqual(["palette", "cycle"]);
    stop();
  });

  it("ticks a step only while the studio shows a project", async () => {
    const { guidance, app } = stand();
    const never = () => false;
    const stop = watchSteps(
      { open: () => true, mic: never, take: never, listen: never, pick: never, sound: never, mix: never, export: never },
      () => app.screen === "studio" && app.project,
      (step) => guidance.markDone(step),
    );
    expect(prefs.steps.done).toEqual([]);
    Object.assign(app, { screen: "studio", project: true });
    await nextTick();
    expect(prefs.steps.done).toEqual(["open"]);
    stop();
  });
});

describe("the coach", () => {
  const studio = (page: ReturnType<typeof stand>) => Object.assign(page.app, { screen: "studio", project: true });

  it("goes to a tip's place, looks for its marks every 100 ms for 3 s and points at the first that shows", async () => {
    const page = stand();
    studio(page);
    page.guidance.showMeTip("voices");
    expect(page.log).toContain("workspace fx");
    expect(page.log).toContain("sound mix bed");
    vi.advanceTimersByTime(2900);
    const bed = page.mark("bed");
    expect(page.guidance.state.coach.on).toBe(false);
    vi.advanceTimersByTime(100);
    expect(page.guidance.state.coach).toMatchObject({ on: true, target: bed, auto: false, key: "studio|fx|mix|" });
    expect(page.log).toContain("reveal bed");
  });

  it("gives up after 3 s; a tip without marks opens its place, one out of reach does nothing", () => {
    const page = stand();
    page.guidance.showMeTip("palette");
    expect(page.app.panel).toBe("palette");
    page.app.panel = null;
    page.guidance.showMeTip("markup");
    expect(page.log).not.toContain("workspace markup");
    studio(page);
    page.guidance.showMeTip("markup");
    vi.advanceTimersByTime(3100);
    page.mark("markupAdd");
    vi.advanceTimersByTime(1000);
    expect(page.guidance.state.coach.on).toBe(false);
    expect(page.log).toContain("workspace markup");
  });

  it("drops an older search for a newer request", () => {
    const page = stand();
    studio(page);
    page.guidance.showMeTip("roles");
    page.guidance.showMeTip("delivery");
    page.mark("roles");
    page.mark("export");
    vi.advanceTimersByTime(100);
    expect(page.guidance.state.coach.source).toEqual({ kind: "tip", id: "delivery" });
  });

  it("points at the microphone button for the mic step without opening the input panel", () => {
    const page = stand();
    studio(page);
    page.mark("mic");
    page.guidance.showMeStep("mic");
    expect(page.app.panel).toBeNull();
    expect(page.guidance.state.coach).toMatchObject({ on: true, source: { kind: "step", id: "mic" } });
  });

  it.each([
    ["gotIt", true],
    ["esc", true],
    ["target", true],
    ["done", false],
    ["away", false],
    ["gone", false],
  ] as const)("closed for %s, a step is dismissed for the run: %s", async (reason, dismissed) => {
    prefs.level = "new";
    prefs.steps = { on: true, hidden: false, done: ["open", "mic"] };
    const page = stand();
    studio(page);
    page.mark("rec");
    const stop = page.guidance.start();
    expect(page.guidance.state.coach).toMatchObject({ on: true, auto: true, source: { id: "take" } });
    page.guidance.close(reason);
    await nextTick();
    expect(page.guidance.dismissed.has("take")).toBe(dismissed);
    // Dismissed, the step is not coached again by itself; otherwise it comes back at the
    // next change of the screen.
    page.app.view = "markup";
    await nextTick();
    page.app.view = "rec";
    await nextTick();
    expect(page.guidance.state.coach.on).toBe(!dismissed);
    stop();
  });

  it("leaves the automatic bubble for take while the settings are open and brings it back after", async () => {
    prefs.level = "new";
    prefs.steps = { on: true, hidden: false, done: ["open", "mic"] };
    const page = stand();
    studio(page);
    const rec = page.mark("rec");
    const stop = page.guidance.start();
    expect(page.guidance.state.coach).toMatchObject({ on: true, target: rec, source: { kind: "step", id: "take" } });
    page.app.panel = "prefs";
    await nextTick();
    expect(page.guidance.state.coach.on).toBe(false);
    page.app.panel = null;
    await nextTick();
    expect(page.guidance.state.coach).toMatchObject({ on: true, auto: true, source: { kind: "step", id: "take" } });
    stop();
  });

  it("closes a step's bubble once the step is done and coaches the next one", async () => {
    prefs.level = "new";
    prefs.steps = { on: true, hidden: false, done: ["open", "mic"] };
    const page = stand();
    studio(page);
    page.mark("rec");
    page.mark("listen");
    const stop = page.guidance.start();
    page.guidance.markDone("take");
    await nextTick();
    expect(page.guidance.state.coach).toMatchObject({ on: true, source: { kind: "step", id: "listen" } });
    stop();
  });

  it("coaches nobody by itself for the experienced, with the checklist hidden, or while a take is busy", async () => {
    for (const setup of [
      () => (prefs.level = "pro"),
      () => (prefs.steps = { ...prefs.steps, hidden: true }),
      (page: ReturnType<typeof stand>) => (page.app.busy = true),
    ]) {
      Object.assign(prefs, defaultPrefs(), { level: "new", steps: { on: true, hidden: false, done: [] } });
      const page = stand();
      page.mark("import");
      setup(page);
      const stop = page.guidance.start();
      vi.advanceTimersByTime(2000);
      expect(page.guidance.state.coach.on).toBe(false);
      stop();
    }
  });

  it("closes a manual bubble when the screen changes", async () => {
    const page = stand();
    studio(page);
    page.mark("roles");
    page.guidance.showMeTip("roles");
    const stop = page.guidance.start();
    expect(page.guidance.state.coach.on).toBe(true);
    page.app.panel = "help";
    await nextTick();
    expect(page.guidance.state.coach.on).toBe(false);
    stop();
  });
});
