// The page's guidance: the tip window and its current tip, the first-steps checklist and
// its pop-up, and the coach bubble that points at a control after going to its place.
import { computed, markRaw, reactive, watch, type WatchStopHandle } from "vue";
import type { GuidanceHosts } from "./hosts";
import { reachable, stepIds, steps, tips, type Feature, type Place, type StepId, type Target } from "./tables";
import { nextTip, tipList } from "./tip_order";

export type CoachSource = { kind: "step"; id: StepId } | { kind: "tip"; id: string };
export type CloseReason = "gotIt" | "esc" | "target" | "done" | "away" | "gone";

const SEARCH_EVERY = 100;
const SEARCH_FOR = 3000;
const SEARCH_FOR_AUTO = 1500;

export class Guidance {
  readonly state = reactive({
    tipsOpen: false,
    stepsOpen: false,
    tip: "",
    coach: {
      on: false,
      source: null as CoachSource | null,
      target: null as Element | null,
      auto: false,
      key: "",
    },
    // The bubble stands on the page (its target shows, no take is busy, the pop-up is shut).
    bubbleShown: false,
  });
  readonly dismissed = reactive(new Set<StepId>());
  private search = { generation: 0, timer: 0, auto: false, pending: false };

  constructor(private readonly hosts: GuidanceHosts) {}

  get list() {
    return tipList(this.hosts.prefs.level);
  }

  get currentTip() {
    return tips.find((tip) => tip.id === this.state.tip) ?? null;
  }

  // The screen, workspace, Sound side and open panel: a change of any moves the coach away.
  screenKey(): string {
    const { app } = this.hosts;
    return [app.screen, app.view, this.hosts.soundSide(), app.panel ?? ""].join("|");
  }

  placeReachable(place: Place): boolean {
    return reachable(place, this.hosts.studio());
  }

  // --- tips

  openTips(): void {
    if (this.hosts.prefs.level !== "") this.takeTip(this.hosts.prefs.tipAt, 1);
    this.state.tipsOpen = true;
  }

  closeTips(): void {
    this.state.tipsOpen = false;
  }

  stepTip(direction: 1 | -1): void {
    this.takeTip(this.state.tip, direction);
  }

  private takeTip(from: string, direction: 1 | -1): void {
    const tip = nextTip(this.list, from, direction, this.hosts.prefs.used);
    if (!tip) return;
    this.state.tip = tip.id;
    this.hosts.prefs.tipAt = tip.id;
    this.hosts.save();
  }

  chooseLevel(level: "new" | "pro"): void {
    this.hosts.chooseLevel(level);
    this.takeTip("", 1);
  }

  markUsed(feature: Feature): void {
    if (this.hosts.prefs.used.includes(feature)) return;
    this.hosts.prefs.used = [...this.hosts.prefs.used, feature];
    this.hosts.save();
  }

  // --- first steps

  markDone(step: StepId): void {
    const done = this.hosts.prefs.steps.done;
    if (done.includes(step)) return;
    this.hosts.prefs.steps = { ...this.hosts.prefs.steps, done: stepIds.filter((id) => id === step || done.includes(id)) };
    this.hosts.save();
  }

  nextStep(): StepId | null {
    return stepIds.find((id) => !this.hosts.prefs.steps.done.includes(id)) ?? null;
  }

  showSteps(): void {
    const all = stepIds.every((id) => this.hosts.prefs.steps.done.includes(id));
    this.hosts.prefs.steps = { on: true, hidden: false, done: all ? [] : this.hosts.prefs.steps.done };
    this.hosts.save();
    this.state.stepsOpen = true;
  }

  hideSteps(): void {
    this.hosts.prefs.steps = { ...this.hosts.prefs.steps, hidden: true };
    this.hosts.save();
    this.state.stepsOpen = false;
  }

  // --- the coach

  private placeAndTargets(source: CoachSource): { place: Place | null; targets: Target[] } | null {
    if (source.kind === "step") {
      const step = steps.find((one) => one.id === source.id)!;
      // The microphone button is in the title bar: no need to open the panel.
      return { place: step.id === "mic" ? null : step.place, targets: step.targets };
    }
    const tip = tips.find((one) => one.id === source.id);
    return tip && tip.show && tip.targets.length > 0 ? { place: tip.show, targets: tip.targets } : null;
  }

  // "Show me" of a step or a tip, or the automatic coaching of a step.
  coach(source: CoachSource, auto = false): void {
    const found = this.placeAndTargets(source);
    if (!found || (found.place && !this.placeReachable(found.place))) return;
    if (this.state.coach.on) this.close("away");
    if (!auto && found.place) this.goTo(found.place);
    this.cancelSearch();
    const generation = ++this.search.generation;
    this.search.auto = auto;
    this.search.pending = true;
    const until = auto ? SEARCH_FOR_AUTO : SEARCH_FOR;
    const look = (waited: number) => {
      if (generation !== this.search.generation) return;
      const target = this.hosts.findTarget(found.targets);
      if (target) {
        this.search.pending = false;
        this.hosts.reveal(target);
        Object.assign(this.state.coach, { on: true, source, target: markRaw(target), auto, key: this.screenKey() });
        return;
      }
      if (waited + SEARCH_EVERY > until) {
        this.search.pending = false;
        return;
      }
      this.search.timer = this.hosts.setTimer(() => look(waited + SEARCH_EVERY), SEARCH_EVERY);
    };
    look(0);
  }

  private cancelSearch(): void {
    this.search.generation++;
    this.search.pending = false;
    this.hosts.clearTimer(this.search.timer);
  }

  // A step's "Show me" first closes the pop-up; a tip that cannot be coached opens its place.
  showMeStep(step: StepId): void {
    this.state.stepsOpen = false;
    this.coach({ kind: "step", id: step });
  }

  showMeTip(id: string): void {
    const tip = tips.find((one) => one.id === id);
    if (!tip?.show || !this.placeReachable(tip.show)) return;
    if (tip.targets.length === 0) this.goTo(tip.show);
    else this.coach({ kind: "tip", id });
  }

  goTo(place: Place): void {
    const { hosts } = this;
    switch (place) {
      case "input":
      case "sound":
        return hosts.openInput();
      case "palette":
        return hosts.openPalette();
      case "keys":
        return hosts.openKeys();
    }
    hosts.app.panel = null;
    if (place === "mix" || place === "bed") {
      hosts.switchWorkspace("fx");
      hosts.showSound("mix", place === "bed");
      return;
    }
    hosts.switchWorkspace(place);
    if (place === "fx") hosts.showSound("voice", false);
  }

  close(reason: CloseReason): void {
    const { coach } = this.state;
    if (!coach.on) return;
    if (coach.source?.kind === "step" && (reason === "gotIt" || reason === "esc" || reason === "target")) this.dismissed.add(coach.source.id);
    Object.assign(coach, { on: false, source: null, target: null, auto: false, key: "" });
    this.state.bubbleShown = false;
  }

  // The step the coach offers by itself: a beginner's next undone step with the checklist
  // showing, not dismissed, while no panel or pop-up is open and no take is busy.
  autoCandidate(): StepId | null {
    const { prefs, app } = this.hosts;
    if (prefs.level !== "new" || !prefs.steps.on || prefs.steps.hidden) return null;
    if (app.panel !== null || this.state.stepsOpen || this.hosts.takeBusy()) return null;
    const next = this.nextStep();
    return next && !this.dismissed.has(next) ? next : null;
  }

  // Follows the screen and the candidate, and closes the coach of what got done; answers the
  // function that stops it.
  start(): WatchStopHandle {
    const candidate = computed(() => this.autoCandidate());
    const key = computed(() => this.screenKey());
    const stopScreen = watch(
      [candidate, key],
      ([step, now]) => {
        const { coach } = this.state;
        if (coach.on && coach.key !== now) this.close("away");
        if (coach.on && coach.auto && (coach.source?.kind !== "step" || coach.source.id !== step)) this.close("away");
        if (!step) {
          if (this.search.auto && this.search.pending) this.cancelSearch();
          return;
        }
        if (!this.state.coach.on && !(this.search.pending && !this.search.auto)) this.coach({ kind: "step", id: step }, true);
      },
      { immediate: true },
    );
    const stopDone = watch(
      () => [this.hosts.prefs.steps.done, this.hosts.prefs.used] as const,
      ([done, used]) => {
        const source = this.state.coach.source;
        if (!source) return;
        const finished = source.kind === "step" ? done.includes(source.id) : used.includes(tips.find((tip) => tip.id === source.id)?.used ?? "");
        if (finished) this.close("done");
      },
    );
    return () => {
      stopScreen();
      stopDone();
      this.cancelSearch();
    };
  }
}
