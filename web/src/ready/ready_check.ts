// The ready card's state and actions: the ten-second sound test with its probe, playback and
// question; the output choice with its chime, the headphone search and the left/right tone;
// devices coming and going; and who records.
import { reactive } from "vue";
import type { CaptureEngine } from "../audio/capture_engine";
import type { NativeOutput, OutputClip } from "../audio/native_output";
import type { OutputDevice } from "../bridge/command_records";
import { errorText } from "../bridge/errors";
import { cleanLabel, type InputSelection } from "../record/input_selection";
import type { appState, clearBanner, setStatus, showBanner } from "../state/app_state";
import type { prefs, savePrefs } from "../state/prefs";
import { text } from "../texts/text";
import { deviceKey } from "./device_key";
import type { TestReport } from "./level_stats";
import { entryLabel, entryOf, outputEntries, routeOf, type OutputEntry } from "./outputs";
import { addPerson, removePerson, switchPerson, type Switched } from "./people";
import { probeSweep } from "./probe";
import { chime, findBeeps, pcmText, resampled, sideTones, sidesApart, sideSeconds, soundsEnd, type PageSound } from "./sounds";
import { testOutcome } from "./test_outcome";
import { phaseAt, playbackWindow, probeAt, testSeconds, type TestPhase } from "./test_plan";
import { unheardVerdict, type Verdict } from "./verdict";

export interface ReadyHost {
  app: typeof appState;
  prefs: typeof prefs;
  savePrefs: typeof savePrefs;
  setStatus: typeof setStatus;
  showBanner: typeof showBanner;
  clearBanner: typeof clearBanner;
  capture: CaptureEngine;
  selection: InputSelection;
  output: NativeOutput | null;
  now(): number;
  wait(ms: number): Promise<void>;
  listOutputs(): Promise<OutputDevice[]>;
  ensureContext(): Promise<unknown>;
  setUserLatency(ms: number): void;
  // The page output's silence and its reason ("" plays again).
  silence(reason: string): void;
  stopPlayback(): void;
  pausePicture(): void;
  passOutputLost(): void;
  openPanel(): void;
}

export interface TestState {
  phase: TestPhase;
  share: number;
  report: TestReport | null;
  result: Verdict | null;
  moved: number | null;
  key: string;
}

export interface OutputState {
  outputs: OutputEntry[];
  current: string;
  note: string;
  lost: string;
  finder: { index: number; ids: string[]; label: string } | null;
  ear: "" | "L" | "R";
  ears: "" | "asked" | "yes" | "no";
  latency: { input: number; output: number; residual: number | null };
  offer: { label: string; input: string | null; output: string | null } | null;
}

// The page's sounds start this long after their play, so that the output writes them whole
// even when its writer is late: a play starts where the device may already be reading.
const leadSeconds = 0.3;
const playbackDb = -3;

export class ReadyCheck {
  readonly test: TestState = reactive({ phase: "", share: 0, report: null, result: null, moved: null, key: "" });
  readonly out: OutputState = reactive({
    outputs: [], current: "", note: "", lost: "", finder: null, ear: "", ears: "",
    latency: { input: 0, output: 0, residual: null }, offer: null,
  });
  private testing = false;
  private searching: Promise<unknown> | null = null;
  private tones = 0;
  private playback: Float32Array | null = null;
  private playbackRate = 48000;
  private previousOutput = "";
  private seen = new Set<string>();

  constructor(private readonly host: ReadyHost) {}

  // The key of the devices in use now.
  currentKey(): string {
    const info = this.host.capture.info;
    if (!info) return "";
    return deviceKey({
      input: info.label,
      channel: this.host.capture.channel,
      // The id, not the shown label: the key must not change with the language.
      output: this.out.current || "default",
      pageRate: this.outputRate(),
      engineRate: info.rate,
      engine: info.engine,
    });
  }

  private outputRate(): number {
    return this.host.output?.openedRate() ?? 48000;
  }

  // The compensation the capture applies for the devices in use: the measured residual
  // of this setup and the manual offset.
  applyLatency(): void {
    const key = this.currentKey();
    const residual = key ? this.host.prefs.latencies[key] : undefined;
    this.host.capture.residualMs = residual ?? 0;
    this.host.setUserLatency(this.host.prefs.latency);
    this.out.latency = { input: this.host.capture.info ? this.inputMs() : 0, output: 0, residual: residual ?? null };
    // A test of other devices is forgotten, its playback with it.
    if (this.test.key && this.test.key !== key && !this.testing) this.forgetTest();
  }

  private inputMs(): number {
    return this.host.capture.inputLatencyMs() - this.host.capture.residualMs - this.host.prefs.latency;
  }

  // The live peak of input channel c.
  captureLevel(c: number): number {
    return this.host.capture.levels[c] ?? 0;
  }

  forgetTest(): void {
    Object.assign(this.test, { phase: "", share: 0, report: null, result: null, moved: null, key: "" });
    this.playback = null;
  }

  // Whether sound plays through an output the studio chooses (inside the desktop shell).
  canChooseOutput(): boolean {
    return this.host.output !== null;
  }

  canTest(): boolean {
    return this.host.app.mode === "idle" && !this.out.lost && this.host.output !== null && !this.testing;
  }

  async runTest(): Promise<void> {
    const { app, capture, selection, output } = this.host;
    if (!this.canTest() || !output) return;
    this.testing = true;
    try {
      this.host.stopPlayback();
      await this.host.ensureContext();
      if (!capture.info) await selection.openRemembered();
      if (!capture.info || app.mode !== "idle") return;
      this.forgetTest();
      const devices = () => `${capture.info?.label ?? ""}\n${this.out.current}`;
      const before = devices();
      const owner = {};
      app.mode = "check";
      // The probe's heard time and the capture's first frame, both on the native audio clock:
      // the page's mapping of that clock moves by up to half a round trip as better
      // samples come, which on a loaded machine is tens of milliseconds.
      let probeHost: number | null = null;
      let share = 0;
      const applied = capture.residualMs + this.host.prefs.latency;
      let result;
      try {
        capture.startCapture(owner, null, true);
        const started = this.host.now();
        this.test.phase = "quiet";
        const probe = this.host.wait(Math.max(0, (probeAt - leadSeconds) * 1000 - (this.host.now() - started))).then(async () => {
          if (capture.capturedFrames(owner) < 0) return;
          probeHost = await this.playSounds([{ at: 0, pcm: probeSweep(this.outputRate()), pan: 0 }]).catch(() => null);
        });
        result = await capture.captureFor(owner, testSeconds, (fraction) => {
          share = fraction;
          this.test.share = fraction;
          this.test.phase = phaseAt(fraction);
        });
        await probe;
      } catch {
        result = null;
      } finally {
        app.mode = "idle";
      }
      const info = capture.info;
      const outcome = testOutcome(
        {
          chans: result?.chans ?? (result ? [result.pcm] : []),
          rate: result?.sr ?? 48000,
          frames: result ? Math.round(share * testSeconds * result.sr) : 0,
          gaps: result?.gaps ?? 0,
          atMs: result?.atHost ?? 0,
          appliedMs: applied,
          probeMs: result?.atHost == null ? null : probeHost,
          probeRate: this.outputRate(),
        },
        {
          channel: capture.channel,
          manual: this.host.prefs.input?.manual ?? false,
          deviceRate: info?.rate ?? 0,
          processed: Object.values(info?.processing ?? {}).some((on) => on === true),
          inMs: info ? this.inputMs() : 0,
          outMs: 0,
        },
      );
      if (outcome.moved !== null) selection.selectChannel(outcome.moved);
      // Stored under the key after a move, when the devices stayed the same.
      const finalKey = this.currentKey();
      if (outcome.residualMs !== null && devices() === before && finalKey) {
        this.host.prefs.latencies = { ...this.host.prefs.latencies, [finalKey]: outcome.residualMs };
        this.host.savePrefs();
      }
      Object.assign(this.test, { report: outcome.report, result: outcome.verdict, moved: outcome.moved, key: finalKey, share: 1, phase: "done" });
      this.applyLatency();
      const tested = outcome.report?.channels[outcome.report.tested];
      if (tested?.voiced && result) {
        const pcm = (result.chans ?? [result.pcm])[outcome.report!.tested];
        const [from, to] = playbackWindow.map((s) => Math.round(s * result.sr));
        this.playback = pcm.slice(from, to);
        this.playbackRate = result.sr;
        await this.playBack();
      }
    } finally {
      this.testing = false;
    }
  }

  // Plays the kept voice at −3 dB, then asks whether it was heard.
  async playBack(): Promise<void> {
    const pcm = this.playback;
    if (!pcm || this.host.app.mode !== "idle") return;
    const key = this.test.key;
    this.test.phase = "play";
    const rate = this.outputRate();
    const samples = resampled(pcm, this.playbackRate, rate).map((x) => x * 10 ** (playbackDb / 20));
    try {
      await this.playSounds([{ at: 0, pcm: samples, pan: 0 }]);
      await this.host.wait(1000 * (leadSeconds + samples.length / rate));
    } catch (failure) {
      this.out.note = text("ready.outputUnavailable", { reason: errorText(failure) });
    }
    if (this.test.key === key && this.test.phase === "play") this.test.phase = "ask";
  }

  // "Yes": this setup passed. "No": the sound goes somewhere else.
  answerHeard(yes: boolean): void {
    if (this.test.phase !== "ask") return;
    this.test.phase = "done";
    if (!yes) {
      this.test.result = unheardVerdict();
      return;
    }
    if (this.test.result && this.test.result.kind !== "bad" && this.test.key === this.currentKey()) {
      this.host.prefs.checked = this.test.key;
      this.host.savePrefs();
    }
  }

  // Plays the page's sounds on the output; answers the time on the native audio clock at
  // which the first starts.
  private async playSounds(sounds: PageSound[]): Promise<number | null> {
    const output = this.host.output;
    if (!output) return null;
    const opened = await output.ensureOpen();
    const clips: OutputClip[] = sounds.map((sound, n) => ({ key: `ready-${n}`, at: leadSeconds + sound.at, gainDb: 0, sound: { pcm: pcmText(sound.pcm), pan: sound.pan } }));
    await output.play({ id: null, from: 0, until: leadSeconds + soundsEnd(sounds, opened.rate) + 0.05, clips, beeps: [], volume: 1, mute: false });
    return output.hostAt(leadSeconds);
  }

  // The output list, reloaded; a lost output that is listed again is chosen again.
  async refreshOutputs(): Promise<OutputEntry[]> {
    const devices = await this.host.listOutputs().catch(() => null);
    if (!devices) return this.out.outputs;
    const entries = outputEntries(devices);
    this.out.outputs = entries;
    return entries;
  }

  // Routes the output to `id`, stores it and plays the chime; a failure keeps the
  // previous route and shows why.
  async chooseOutput(id: string, sound = true): Promise<boolean> {
    await this.searching;
    const output = this.host.output;
    if (!output) return false;
    const route = routeOf(id);
    const entry = entryOf(this.out.outputs, id);
    try {
      if (id && !entry) {
        const reason = route.pair > 0 ? text("ready.noPair", { a: 2 * route.pair + 1, b: 2 * route.pair + 2 }) : id;
        throw new Error(reason);
      }
      await output.reroute(route);
    } catch (failure) {
      this.out.note = text("ready.outputUnavailable", { reason: errorText(failure) });
      return false;
    }
    this.out.note = "";
    this.out.current = id;
    this.host.prefs.output = id;
    this.host.savePrefs();
    if (this.out.lost) {
      this.out.lost = "";
      this.host.silence("");
      this.host.clearBanner();
    }
    this.applyLatency();
    if (sound) await this.playSounds(chime(this.outputRate())).catch(() => null);
    return true;
  }

  // At start: the stored output, else the system default; a stored one that fails is lost.
  async start(): Promise<void> {
    const entries = await this.refreshOutputs();
    for (const entry of entries) this.seen.add(routeOf(entry.id).device ?? "");
    const stored = this.host.prefs.output;
    this.out.current = stored;
    if (!stored) return void (await this.chooseOutput("", false));
    if (!entryOf(entries, stored) || !(await this.chooseOutput(stored, false))) this.markLost(routeOf(stored).device ?? stored);
  }

  // The current output went away: everything falls silent until it is chosen again.
  markLost(label: string): void {
    const name = label ? cleanLabel(label) : text("input.system");
    this.out.lost = name;
    this.host.silence(text("ready.lost", { name }));
    this.host.passOutputLost();
    this.host.stopPlayback();
    this.host.pausePicture();
    this.host.output?.close();
    this.host.showBanner(() => text("ready.disconnected", { name }));
  }

  // The device lists changed, or may have.
  async devicesChanged(): Promise<void> {
    const entries = await this.refreshOutputs();
    const listed = (id: string) => !id || entryOf(entries, id) !== null;
    const current = this.out.current;
    if (!this.out.lost && current && !listed(current)) this.markLost(routeOf(current).device ?? current);
    else if (this.out.lost && listed(this.host.prefs.output)) {
      const name = this.out.lost;
      if (await this.chooseOutput(this.host.prefs.output)) this.host.setStatus("ok", () => text("ready.back", { name }));
    }
    this.offerNew(entries);
  }

  private offerNew(entries: readonly OutputEntry[]): void {
    const inputs = this.host.selection.panel.devices;
    const labels = [...entries.map((e) => routeOf(e.id).device ?? ""), ...inputs.filter((d) => d.id !== "default").map((d) => d.label)];
    const fresh = labels.find((label) => label && !this.seen.has(label));
    for (const label of labels) this.seen.add(label);
    if (!fresh || this.host.app.mode !== "idle") return;
    if (fresh === this.host.capture.info?.label || fresh === routeOf(this.out.current).device) return;
    const input = inputs.find((d) => d.label === fresh)?.id ?? null;
    const output = entries.find((e) => routeOf(e.id).device === fresh)?.id ?? null;
    this.out.offer = { label: fresh, input, output };
  }

  // "Test" on a new device: both sides switched to it where they can be, then the test.
  async testOffered(): Promise<void> {
    const offer = this.out.offer;
    this.out.offer = null;
    if (!offer) return;
    this.host.openPanel();
    const device = this.host.selection.panel.devices.find((d) => d.id === offer.input);
    if (device) await this.host.selection.chooseInput(device);
    if (offer.output !== null) await this.chooseOutput(offer.output, false);
    await this.runTest();
  }

  // "Find the headphones": every other output, then the current one, with two beeps each.
  async findHeadphones(): Promise<void> {
    if (this.host.app.mode !== "idle" || this.out.finder) return;
    const entries = await this.refreshOutputs();
    const others = entries.filter((e) => e.id !== this.out.current).map((e) => e.id);
    if (others.length === 0) {
      this.out.note = text("ready.noOtherOutputs");
      return;
    }
    this.previousOutput = this.out.current;
    this.out.finder = { index: 0, ids: [...others, this.out.current], label: "" };
    await this.tryFinder();
  }

  private async tryFinder(): Promise<void> {
    const finder = this.out.finder;
    const output = this.host.output;
    if (!finder || !output) return;
    const id = finder.ids[finder.index];
    const entry = entryOf(this.out.outputs, id);
    finder.label = entry ? entryLabel(entry) : id;
    const step = (async () => {
      await output.reroute(routeOf(id));
      await this.playSounds(findBeeps(this.outputRate()));
    })();
    this.searching = step.catch(() => {});
    await this.searching;
    this.searching = null;
  }

  async finderAnswer(heard: boolean): Promise<void> {
    const finder = this.out.finder;
    if (!finder) return;
    if (heard) {
      this.out.finder = null;
      if (await this.chooseOutput(finder.ids[finder.index], false)) {
        const key = this.test.result?.key;
        if (key === "unheard" || key === "leak") this.test.result = null;
      }
      return;
    }
    if (finder.index + 1 < finder.ids.length) {
      finder.index++;
      return this.tryFinder();
    }
    this.out.finder = null;
    await this.chooseOutput(this.previousOutput, false);
    this.out.note = text("ready.heardNowhere");
  }

  // The left, then the right tone; a newer pair supersedes the older's lights.
  async sides(): Promise<void> {
    const pair = ++this.tones;
    this.out.ears = "";
    try {
      await this.playSounds(sideTones(this.outputRate()));
      await this.host.wait(leadSeconds * 1000);
      if (pair !== this.tones) return;
      this.out.ear = "L";
    } catch (failure) {
      if (pair === this.tones) this.out.ear = "";
      this.out.note = text("ready.outputUnavailable", { reason: errorText(failure) });
      return;
    }
    await this.host.wait(sidesApart * 1000);
    if (pair !== this.tones) return;
    this.out.ear = "R";
    await this.host.wait(sideSeconds * 1000);
    if (pair !== this.tones) return;
    this.out.ear = "";
    this.out.ears = "asked";
  }

  answerSides(yes: boolean): void {
    if (this.out.ears === "asked") this.out.ears = yes ? "yes" : "no";
  }

  // Who records; not while anything records.
  async switchTo(name: string): Promise<void> {
    if (this.host.app.mode !== "idle" || name === this.host.prefs.person) return;
    await this.apply(switchPerson(this.host.prefs, name));
  }

  add(name: string): boolean {
    if (this.host.app.mode !== "idle") return false;
    const added = addPerson(this.host.prefs, name);
    if (added) this.host.savePrefs();
    return added;
  }

  async remove(): Promise<void> {
    if (this.host.app.mode !== "idle") return;
    const back = removePerson(this.host.prefs);
    if (back) await this.apply(back);
  }

  private async apply(switched: Switched): Promise<void> {
    this.host.savePrefs();
    if (switched.changedOutput) await this.chooseOutput(switched.output, false);
    if (switched.changedInput) {
      const { selection } = this.host;
      await selection.refresh().catch(() => null);
      await selection.openRemembered();
    }
    this.applyLatency();
  }
}
