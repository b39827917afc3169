// The recording state machine: one pass at a time from arming to its stop, the count-in,
// the live status, punch-ins, cycle recording and the pass kept for "Save anyway".
import { shallowRef } from "vue";
import type { CaptureResult } from "../audio/capture_engine";
import { playRefusal } from "../audio/picture";
import { errorText, isCancelled } from "../bridge/errors";
import type { PassTiming } from "../monitor/cue_visual";
import type { Mode } from "../state/app_state";
import { keyOfCommand } from "../keys/bindings";
import { filmPlaceOf } from "../saving/measure_take";
import { formatNumber, keyPart, richText, text } from "../texts/text";
import { countInBeeps, scheduleBeeps } from "./pass_beeps";
import { currentIdleView } from "./pass_idle";
import { newPass, type LiveSegments, type Pass, type StartOptions } from "./pass_model";
import { assembleCue, cueClips, cuePeaks, type RolledPart } from "./pass_punch";
import { measuredPass, saveCapturedPass, saveCompOf } from "./pass_save";
import type { PassPicture, PassServices } from "./pass_services";
import { idleText, liveText } from "./pass_status";
import { coverTiming, coversOf, isRun, liveCoverIndex } from "./pass_timing";

export const maxPasses = 64;
const noSoundMs = 900;
const shortestTake = 0.3;
const punchCountsAfter = 0.05;
const beepMoveMs = 6;
const startLatMax = 300;
const startLatUnset = 70;
const freeEndMargin = 0.05;
// How long a stop waits for the capture's samples up to it.
const stopPatienceMs = 3000;

// A pass stopped with Escape, kept until the next pass starts.
interface Cancelled {
  pass: Pass;
  result: CaptureResult | null;
  filmStart: number | null;
  coarse: boolean;
  parts: RolledPart[];
}

interface Halted {
  pass: Pass;
  wasArming: boolean;
  result: CaptureResult | null;
  filmStart: number | null;
  coarse: boolean;
  t: number | null;
}

// Thrown inside a pass's start when the pass was stopped or replaced meanwhile.
class Superseded extends Error {}

// The film second of a capture's first frame stamped `at` (page ms), through the picture
// clock's offset; none without either.
const startOnPicture = (at: number | undefined, offset: number | null): number | null =>
  at === undefined || offset === null ? null : (at - offset) / 1000;

export class PassMachine {
  private pass: Pass | null = null;
  private cancelled: Cancelled | null = null;
  private cycleTimer: number | null = null;
  private endFrames: (() => void) | null = null;
  private saving: Promise<unknown> | null = null;
  private closeRefused = false;

  constructor(
    private readonly services: PassServices,
    readonly livePass = shallowRef<Pass | null>(null),
  ) {}

  private get app() {
    return this.services.app;
  }

  private get prefs() {
    return this.services.prefs;
  }

  private get project() {
    return this.services.store.project;
  }

  // ---- start ----

  async startPass(rehearse = this.app.recMode === "rehearse", punch?: StartOptions["punch"]): Promise<void> {
    const project = this.project;
    const lines = project?.script.lines ?? [];
    const current = lines[this.app.lineIx] ?? null;
    const free = !rehearse && !punch && (this.app.recMode === "free" || current === null);
    if (this.app.mode !== "idle" || !project || (!free && !current)) return;
    const { services } = this;
    const silenced = services.audio.silenced();
    if (silenced) return this.services.setStatus("err", () => text("record.silenced", { what: silenced }));
    const full = services.saving.memoryFullMb();
    if (full !== null) return this.services.setStatus("err", () => text("record.memoryFull", { mb: full }));
    this.clearCycleTimer();
    services.playback.stop();
    this.endCancelled();

    const covers = free || punch ? [] : coversOf(lines, this.app.lineIx, this.app.selEnd, project.fps, this.prefs.keepRolling);
    const run = isRun(covers, this.prefs.keepRolling);
    const line = free ? services.lines.addFreeLine(Math.round(services.playback.position() * project.fps)) : punch ? lines.find((l) => l.id === punch.line) : run ? lines[covers[0].ix] : current;
    if (!line) return this.services.setStatus("err", () => text("record.freeAtEnd"));
    const env = { picture: services.picture !== null, duration: services.picture?.duration ?? 0, capture: services.newId() };
    const pass = newPass(this.services, project, line, { rehearse, punch, free, covers: run ? covers : [] }, env);
    this.pass = pass;
    this.setMode("arming");
    this.services.setStatus("busy", () => text(pass.keep ? "record.preparing" : "record.preparingRehearsal"));
    try {
      await this.prepare(pass);
      await this.run(pass);
    } catch (failure) {
      if (failure instanceof Superseded || isCancelled(failure)) return;
      await this.failed(pass, failure);
    }
  }

  private alive(pass: Pass): void {
    if (this.pass !== pass || pass.abort.signal.aborted) throw new Superseded();
  }

  private async prepare(pass: Pass): Promise<void> {
    const { services } = this;
    if (pass.free) {
      await services.lines.flushSaves();
      this.alive(pass);
    }
    if (pass.keep && !services.capture.isOpen()) {
      await services.capture.openRemembered();
      this.alive(pass);
      if (!services.capture.isOpen()) throw new Error(text("record.micDidNotStart"));
    }
    pass.native = services.output !== null;
    // A pass on the native output plays nothing on the page's audio: a context that rests
    // stays at rest, as its resume held Space's pre-roll back by up to hundreds of ms.
    if (!pass.native || !services.audio.hasContext()) {
      await services.audio.ensureContext();
      this.alive(pass);
    }
    if (this.prefs.guide && !pass.free) {
      pass.guide = await services.playback.guideClips(pass.line, [pass.from, pass.end]);
      this.alive(pass);
    }
    if (pass.rolled.length > 0) this.buildCue(pass);
    const picture = services.picture;
    if (pass.usePic && picture) {
      const until = pass.free ? picture.duration : pass.end;
      if (pass.native) {
        // The native output decodes the film's sound as it plays it: nothing to wait for.
        pass.quiet = services.playback.filmSoundClips(pass.s, Math.max(0, pass.from), until);
        picture.prepare(this.prefs.fBed, true);
      } else {
        // The film's sound plays as bed clips on the pass's clock, as the beeps and the
        // partners do, so that the count-in falls where the film's sound has its time: the
        // picture's own sound reaches the output off that clock by tens of milliseconds.
        // Where the bed cannot be decoded, the picture plays its own sound.
        const film = await services.playback.filmSoundOnClock(pass.s, Math.max(0, pass.from), until);
        this.alive(pass);
        pass.quiet = film.clips;
        picture.prepare(this.prefs.fBed, film.hushed);
      }
      await picture.seek(Math.max(0, pass.from));
      this.alive(pass);
    }
  }

  private buildCue(pass: Pass): void {
    const cue = assembleCue(pass.rolled, pass.from, pass.punch);
    if (!cue) return;
    pass.shown = cuePeaks(cue);
    pass.cue = cueClips(cue, 3.01 - this.prefs.guideDb, this.services.audio);
  }

  private async run(pass: Pass): Promise<void> {
    const { services } = this;
    const { filmClock, capture, clock } = services;
    filmClock.reset();
    pass.capturing = capture.isOpen();
    const r = pass.capturing ? capture.start(pass, this.journalOf(pass)) : clock.now();
    this.setMode(pass.keep ? "rec" : "rehearse");
    services.screen.setClass(pass.keep ? "rec" : "rehearse");
    this.updateTag(pass);
    if (pass.capturing) this.passTimer(pass, noSoundMs, () => void this.checkSound(pass));
    this.endFrames = services.everyFrame(() => this.frame());
    if (pass.native) {
      await this.outputPlays(pass);
    } else if (!pass.usePic || !services.picture) {
      filmClock.setVirtual(r + 60 - pass.from * 1000);
      this.countIn(pass);
    } else if (!pass.leader) {
      await this.picturePlays(pass, services.picture);
      this.countIn(pass);
    } else {
      const virtual = r + 80 - pass.from * 1000;
      filmClock.setVirtual(virtual);
      this.countIn(pass);
      void this.startLeader(pass, virtual);
    }
    this.publish(pass);
  }

  private journalOf(pass: Pass) {
    const project = this.project!;
    const { capture, filmClock } = this.services;
    const head = { capture: pass.capture, project: project.id, line: pass.line, rate: capture.rate(), textKey: pass.said.textKey, rev: pass.said.rev, variant: pass.variant };
    // The journal opens after the capture's first block, which places the capture; by then
    // the picture normally runs, so the film clock places it on the film as the take will.
    const place = () => {
      const at = capture.livePeaks(pass)?.at;
      const offset = filmClock.offset();
      const t0 = this.outputStart(pass) ?? startOnPicture(at, offset);
      return filmPlaceOf(measuredPass(pass), t0, filmClock.coarse);
    };
    return this.services.saving.journalSink(head, place);
  }

  // The picture starts `startLat` ms ahead of film time 0 on the virtual clock; once it
  // shows frames, its real clock takes over and `startLat` learns 60 % of the error.
  private async startLeader(pass: Pass, virtual: number): Promise<void> {
    const { services } = this;
    const picture = services.picture!;
    const s = Math.min(Math.max(this.prefs.startLat ?? startLatUnset, 0), startLatMax);
    try {
      const wait = virtual - s - services.clock.now();
      if (wait > 0) await new Promise<void>((resolve) => this.passTimer(pass, wait, resolve));
      this.alive(pass);
      await this.picturePlays(pass, picture);
      const real = services.filmClock.offset();
      if (real === null) return;
      const error = real - virtual;
      this.prefs.startLat = Math.round(Math.min(Math.max(s + 0.6 * error, 0), startLatMax));
      services.savePrefs();
      this.rescheduleBeeps(pass);
    } catch (failure) {
      if (failure instanceof Superseded || isCancelled(failure)) return;
      this.services.showBanner(() => text("record.pictureFailed", { reason: errorText(failure) }));
    }
  }

  // Starts the picture and waits for it to present three frames. A picture that presents
  // none in time leaves the pass on a clock of its own from `from`, which its frames take
  // over once they come: the capture runs on either way.
  private async picturePlays(pass: Pass, picture: PassPicture): Promise<void> {
    const refusal = playRefusal(() => picture.play());
    const { filmClock, clock } = this.services;
    try {
      for (let k = 0; k < 3; k++) {
        await Promise.race([filmClock.nextFrame(pass.abort.signal), refusal]);
        this.alive(pass);
      }
    } catch (failure) {
      if (failure instanceof Superseded || isCancelled(failure) || !pass.capturing) throw failure;
      this.alive(pass);
      if (filmClock.offset() === null) filmClock.setVirtual(clock.now() - pass.from * 1000);
      pass.stalled = true;
      this.services.showBanner(() => text("record.pictureFailed", { reason: errorText(failure) }));
    }
  }

  // Everything the pass plays, its beeps among them, on the native output's frames; its
  // film clock is the pass's from the answer on. The pass is the sound's: it runs from
  // there whatever the picture steered to that clock does, and a picture that stands is
  // only reported.
  private async outputPlays(pass: Pass): Promise<void> {
    const { services } = this;
    await services.output!.play({
      id: pass.s,
      from: pass.from,
      clips: [...pass.guide, ...pass.cue, ...pass.quiet],
      beeps: pass.useBeeps ? countInBeeps(pass, this.prefs.beepDb) : [],
      volume: this.prefs.fBed,
      voiceDb: this.prefs.guideDb,
      picture: pass.usePic && services.picture !== null,
      signal: pass.abort.signal,
    });
    this.alive(pass);
  }

  private countIn(pass: Pass): void {
    this.rescheduleBeeps(pass);
    const clips = [...pass.guide, ...pass.cue, ...pass.quiet];
    if (clips.length === 0) return;
    this.services.partners
      .play({ from: pass.from, clips, voiceDb: this.prefs.guideDb, signal: pass.abort.signal })
      .catch((failure) => {
        if (this.pass === pass && !isCancelled(failure)) this.services.showBanner(() => text("record.partnersFailed", { reason: errorText(failure) }));
      });
  }

  // The beeps go where the film's sound has their times: by where its playing bed (or the
  // partners) plays film time 0, else by the picture clock's offset. The clock's offset wanders by
  // tens of milliseconds from frame to frame, which a playing voice follows only past 40 ms:
  // beeps that followed every move of it fell up to 50 ms off the film's sound.
  private beepOffset(): number | null {
    return this.services.partners.playingOffset() ?? this.services.filmClock.offset();
  }

  private rescheduleBeeps(pass: Pass): void {
    if (!pass.useBeeps) return;
    const { services } = this;
    const offset = this.beepOffset();
    pass.beepOff = offset;
    const perfAt = (t: number) => (offset === null ? null : t * 1000 + offset);
    pass.beeps = scheduleBeeps(pass.beeps, pass, perfAt, services.audio, services.clock.now(), this.prefs.beepDb);
  }

  private passTimer(pass: Pass, ms: number, run: () => void): void {
    pass.timers.push(this.services.clock.setTimeout(run, ms));
  }

  private async checkSound(pass: Pass): Promise<void> {
    if (this.pass !== pass || this.services.capture.frames(pass) > 0) return;
    const halted = await this.halt(false);
    if (!halted) return;
    this.services.saving.closeJournal(pass.capture, halted.result?.journaled);
    this.dropFreeLine(pass);
    this.cycleOff();
    this.services.setStatus("err", () => text("record.noSound"));
  }

  // A pass that failed leaves nothing running. What it captured is kept for "Save anyway"
  // (its journal stays open); a punch-in keeps what was recorded in its comp.
  private async failed(pass: Pass, failure: unknown): Promise<void> {
    if (this.pass !== pass) return;
    const halted = await this.halt();
    const result = halted?.result ?? null;
    const reason = errorText(failure);
    const kept = pass.keep && pass.rolled.length === 0 && result !== null && result.pcm.length / result.sr >= shortestTake;
    if (kept) {
      this.dropFreeLine(pass);
      const seconds = formatNumber(result.pcm.length / result.sr, 1);
      this.offerSaveAnyway({ pass, result, filmStart: halted!.filmStart, coarse: halted!.coarse, parts: [] }, () => text("record.passBroke", { reason, seconds }));
      return;
    }
    this.services.saving.closeJournal(pass.capture, result?.journaled);
    this.dropFreeLine(pass);
    if (pass.rolled.length > 0) {
      this.services.showBanner(() => text("record.punchFailed", { reason }));
      void this.saveParts(pass, pass.rolled);
      return;
    }
    this.services.setStatus("err", () => text(pass.keep ? "record.takeFailed" : "record.rehearsalFailed", { reason }));
  }

  // ---- live ----

  private publish(pass: Pass): void {
    if (this.pass === pass) this.livePass.value = { ...pass };
  }

  private updateTag(pass: Pass): void {
    const covers = pass.covers;
    const id = covers.length > 0 ? covers[pass.liveIx].id : pass.line;
    const parts = [id];
    if (pass.keep) {
      parts.push(text("record.tag.take", { n: pass.n }));
      if (covers.length > 1 && !pass.rolling) parts.push(text("record.tag.run", { n: covers.length }));
      if (pass.rolled.length > 0) parts.push(text("record.tag.punch", { n: pass.rolled.length }));
      if (this.app.cycle) parts.push(text("record.tag.cycle"));
    } else {
      parts.push(text("record.tag.rehearsal"));
    }
    pass.tag = parts.join(" · ");
    this.services.screen.setTag(pass.tag);
  }

  // The running pass's waveform on the film's time: the earlier passes a punch-in replays,
  // then what the microphone has given so far.
  liveSegments(pass: Pass): LiveSegments | null {
    const segs: LiveSegments["segs"] = [];
    if (pass.shown) segs.push({ at: pass.from, peaks: pass.shown });
    const live = this.services.capture.livePeaks(pass);
    const at = live ? this.services.filmClock.filmAt(live.at) : null;
    if (live && at !== null) segs.push({ at, peaks: live.peaks });
    return segs.length > 0 ? { segs, rec: pass.keep, label: pass.tag } : null;
  }

  punchAllowed(pass: Pass): boolean {
    return pass.rolled.length + 2 <= maxPasses;
  }

  // Every display frame while a pass runs: the live status, the cue, the beeps and the
  // automatic stop.
  frame(): void {
    const pass = this.pass;
    if (!pass || (this.app.mode !== "rec" && this.app.mode !== "rehearse")) return;
    const { filmClock, capture, picture } = this.services;
    const t = filmClock.filmAt();
    const stallMs = t !== null ? filmClock.stalledFor() : 0;
    if (stallMs > 0 && !pass.native) pass.stalled = true;
    pass.stallMs = Math.max(pass.stallMs, stallMs);
    if (t !== null && pass.covers.length > 1) {
      const ix = liveCoverIndex(pass.covers, t);
      if (ix !== pass.liveIx) {
        pass.liveIx = ix;
        this.app.liveIx = pass.covers[ix].ix;
        pass.timing = coverTiming({ ...pass.timing, ...this.firstTiming(pass) }, pass.covers, ix);
        this.updateTag(pass);
        this.publish(pass);
      }
    }
    const offset = this.beepOffset();
    if (pass.useBeeps && offset !== null && pass.beepOff !== null && Math.abs(offset - pass.beepOff) > beepMoveMs) this.rescheduleBeeps(pass);
    if (t !== null) this.services.screen.showCue(pass.timing, t);
    const view = { ...pass, run: pass.covers.length > 1 || pass.rolling, punchAllowed: this.punchAllowed(pass), punchBack: this.prefs.punchBack, covers: pass.covers };
    const live = liveText(view, t, stallMs, capture.peak(pass), pass.liveIx);
    this.services.setStatus(live.kind, live.parts);
    if (t === null) return;
    const duration = picture?.duration ?? Infinity;
    const pictureEnded = pass.usePic && picture !== null && (picture.ended || t >= duration - freeEndMargin);
    if ((pass.free || pass.rolling) && pictureEnded) void this.stopPass(true);
    else if (!pass.free && !pass.rolling && (pass.usePic || this.app.cycle) && t > pass.end) void this.stopPass(true);
  }

  private firstTiming(pass: Pass): PassTiming {
    return { ws: pass.covers[0].ws, len: pass.covers[0].we - pass.covers[0].ws, beat: pass.beat, pre: pass.pre, beeps: pass.useBeeps, leader: pass.leader };
  }

  // ---- stop ----

  // Tears the running pass down and stops its capture: with `finish`, once the capture holds
  // every sample taken up to now, which on a busy page may still be on its way (the mode
  // stays "saving" meanwhile, so that no pass starts over it).
  private async halt(finish = true): Promise<Halted | null> {
    const pass = this.pass;
    if (!pass) return null;
    const { services } = this;
    const wasArming = this.app.mode === "arming";
    const offset = services.filmClock.offset();
    const placed = this.outputStart(pass);
    // The film second at host time 0 of the play heard now, for a first block still on its way.
    const filmAtHost0 = pass.native ? (services.output?.filmAtHost(0) ?? null) : null;
    const coarse = services.filmClock.coarse;
    const t = services.filmClock.filmAt();
    this.pass = null;
    this.livePass.value = null;
    for (const timer of pass.timers) services.clock.clearTimeout(timer);
    pass.abort.abort();
    for (const beep of pass.beeps) beep.stop();
    services.partners.stop();
    services.output?.stop();
    services.picture?.hushOff();
    this.endFrames?.();
    this.endFrames = null;
    this.app.liveIx = null;
    services.picture?.pause();
    services.screen.setClass(null);
    services.screen.showCue(null, 0);
    if (pass.capturing && finish) {
      this.setMode("saving");
      await this.captureReached(pass);
    }
    const result = pass.capturing ? services.capture.stop(pass) : null;
    this.setMode("idle");
    services.playback.cueLine();
    const late = filmAtHost0 !== null && result?.atHost != null ? filmAtHost0 + result.atHost / 1000 : null;
    const filmStart = result ? (placed ?? late ?? startOnPicture(result.at, offset)) : null;
    return { pass, wasArming, result, filmStart, coarse, t };
  }

  private async captureReached(pass: Pass): Promise<void> {
    const { capture, clock } = this.services;
    let timer = 0;
    const patience = new Promise<void>((resolve) => (timer = clock.setTimeout(resolve, stopPatienceMs)));
    await Promise.race([capture.reach(pass), patience]);
    clock.clearTimeout(timer);
  }

  // The film second of the capture's first frame on a pass that plays on the native output:
  // the frame's stamp and the play's clock are both on the audio clock, so it is placed
  // there, with no mapping onto the page's clock (sampled anew every second) between them.
  // None before the first block or the play's answer.
  private outputStart(pass: Pass): number | null {
    const host = pass.native ? this.services.capture.livePeaks(pass)?.atHost : null;
    return host == null ? null : (this.services.output?.filmAtHost(host) ?? null);
  }

  private dropFreeLine(pass: Pass): void {
    if (pass.free) this.services.lines.dropLine(pass.line);
  }

  // The pass as a part of its punch-in take, when it counts.
  private partOf(halted: Halted): RolledPart | null {
    const { pass, result, filmStart, coarse } = halted;
    if (halted.wasArming || !result || result.pcm.length === 0 || filmStart === null) return null;
    if (filmStart + result.pcm.length / result.sr <= pass.punch + punchCountsAfter) return null;
    return {
      capture: pass.capture,
      journaled: result.journaled,
      at: filmStart,
      punch: pass.punch,
      pcm: result.pcm,
      sr: result.sr,
      take: this.services.saving.measureTake(measuredPass(pass), result, filmStart, coarse),
    };
  }

  async stopPass(save: boolean): Promise<void> {
    const halted = await this.halt();
    if (!halted) return;
    const { pass, wasArming, result } = halted;
    const { saving } = this.services;
    if (pass.rolled.length > 0) {
      const part = this.partOf(halted);
      if (!part) saving.closeJournal(pass.capture, result?.journaled);
      const parts = part ? [...pass.rolled, part] : pass.rolled;
      if (save) return this.saveParts(pass, parts);
      return this.offerSaveAnyway({ pass, result, filmStart: halted.filmStart, coarse: halted.coarse, parts });
    }
    const short = !result || result.pcm.length / result.sr < shortestTake;
    if (wasArming || !pass.keep || short) {
      saving.closeJournal(pass.capture, result?.journaled);
      this.dropFreeLine(pass);
    }
    const keys = { space: keyPart(keyOfCommand("rec.transport")) };
    if (wasArming) return this.services.setStatus("idle", () => richText("record.cancelledEarly", keys));
    if (!pass.keep) return this.services.setStatus("idle", () => richText("record.rehearsalDone", { ...keys, r: keyPart(keyOfCommand("rec.rehearse")) }));
    if (short) {
      this.cycleOff();
      if (save) return this.services.setStatus("err", () => text("record.tooShort", { min: shortestTake }));
      return this.services.setStatus("idle", () => text("record.takeCancelled"));
    }
    if (!save) {
      this.dropFreeLine(pass);
      return this.offerSaveAnyway({ pass, result, filmStart: halted.filmStart, coarse: halted.coarse, parts: [] });
    }
    await this.saveKept(pass, result!, halted.filmStart, halted.coarse);
  }

  private offerSaveAnyway(kept: Cancelled, message = () => text("record.cancelledNothingSaved")): void {
    this.cycleOff();
    this.cancelled = kept;
    const saveAnyway = () => {
      if (this.cancelled !== kept || this.app.mode !== "idle" || this.pass) return;
      this.cancelled = null;
      if (kept.parts.length > 0) void this.saveParts(kept.pass, kept.parts);
      else void this.saveKept(kept.pass, kept.result!, kept.filmStart, kept.coarse, true);
    };
    this.services.setStatus("idle", message, undefined, [{ label: text("record.saveAnyway"), run: saveAnyway }]);
  }

  // An Escaped pass is let go for good when the next one starts.
  private endCancelled(): void {
    const kept = this.cancelled;
    if (!kept) return;
    this.cancelled = null;
    const { saving } = this.services;
    if (kept.result) saving.closeJournal(kept.pass.capture, kept.result.journaled);
    for (const part of kept.parts) saving.closeJournal(part.capture, part.journaled);
  }

  private async saveKept(pass: Pass, result: CaptureResult, filmStart: number | null, coarse: boolean, again = false): Promise<void> {
    this.setMode("saving");
    this.services.setStatus("busy", () => text("record.saving"));
    await this.afterSave(pass, saveCapturedPass(this.services, pass, result, filmStart, coarse, again));
  }

  private async saveParts(pass: Pass, parts: RolledPart[]): Promise<void> {
    this.setMode("saving");
    this.services.setStatus("busy", () => text("record.saving"));
    await this.afterSave(pass, saveCompOf(this.services, pass, parts));
  }

  private async afterSave(pass: Pass, work: Promise<boolean>): Promise<void> {
    this.saving = work;
    let ok = false;
    try {
      ok = await work;
    } catch (failure) {
      this.services.setStatus("err", () => text("record.notSaved", { reason: errorText(failure) }));
    } finally {
      if (this.saving === work) this.saving = null;
      if (this.app.mode === "saving") this.setMode("idle");
    }
    if (ok && pass.native && pass.stallMs > 0) {
      const s = formatNumber(pass.stallMs / 1000, 1);
      this.services.showBanner(() => text("record.pictureStoodTake", { s }));
    }
    if (!ok || pass.free) return this.cycleOff();
    if (!this.app.cycle || this.project?.id !== pass.s || this.app.mode !== "idle") return;
    this.cycleTimer = this.services.clock.setTimeout(() => {
      this.cycleTimer = null;
      if (this.app.cycle && this.app.mode === "idle" && this.project?.id === pass.s) void this.startPass();
    }, this.prefs.cycleGap * 1000);
  }

  // ---- punch-in ----

  async punchIn(): Promise<void> {
    const pass = this.pass;
    const { filmClock } = this.services;
    if (!pass || this.app.mode !== "rec" || !pass.capturing || pass.free || pass.covers.length > 1 || pass.rolling) return;
    if (filmClock.filmAt() === null || filmClock.offset() === null || !this.punchAllowed(pass)) return;
    const halted = (await this.halt())!;
    const t = halted.t!;
    const part = t > pass.punch ? this.partOf(halted) : null;
    if (!part) this.services.saving.closeJournal(pass.capture, halted.result?.journaled);
    const parts = part ? [...pass.rolled, part] : pass.rolled;
    if (parts.length === 0) return this.startPass(false);
    const at = Math.max(t - this.prefs.punchBack, parts[0].at);
    await this.startPass(false, { n: pass.n, parts, at, line: pass.line });
  }

  // ---- modes and keys ----

  rehearsalToTake(): void {
    const pass = this.pass;
    if (!pass || this.app.mode !== "rehearse" || !pass.capturing) return;
    pass.keep = true;
    this.setMode("rec");
    this.services.screen.setClass("rec");
    this.updateTag(pass);
    this.publish(pass);
  }

  transportAction(): void {
    const mode = this.app.mode;
    const { playback } = this.services;
    if (mode === "arming") return void this.stopPass(false);
    if (mode === "rec" || mode === "rehearse") return void this.stopPass(true);
    if (mode === "film" && this.app.recMode === "free") {
      playback.stop();
      return void this.startPass(false);
    }
    if (mode === "play" || mode === "scene" || mode === "film") return playback.stop();
    if (mode !== "idle") return;
    if (this.app.recMode === "review") {
      const take = playback.currentTake();
      if (take) void playback.playTake(take, Boolean(this.project?.picture) && this.prefs.withPicture);
      return;
    }
    void this.startPass();
  }

  // A lost microphone cancels an arming pass and ends a running one with what it heard.
  inputLost(): void {
    if (this.app.mode === "arming") void this.stopPass(false);
    else if (this.app.mode === "rec" || this.app.mode === "rehearse") void this.stopPass(true);
  }

  cancelAction(): void {
    this.cycleOff();
    if (this.pass) return void this.stopPass(false);
    if (this.app.mode === "play" || this.app.mode === "scene" || this.app.mode === "film") this.services.playback.stop();
    this.idleStatus();
  }

  cycleOff(): void {
    this.app.cycle = false;
    this.clearCycleTimer();
  }

  private clearCycleTimer(): void {
    if (this.cycleTimer !== null) this.services.clock.clearTimeout(this.cycleTimer);
    this.cycleTimer = null;
  }

  toggleCycle(): void {
    this.app.cycle = !this.app.cycle;
    if (this.app.cycle) this.app.recMode = "record";
    else this.clearCycleTimer();
    this.idleStatus();
  }

  setRecMode(mode: PassServices["app"]["recMode"]): void {
    if (this.services.takeBusy()) return;
    this.app.recMode = mode;
    if (mode !== "record") this.cycleOff();
    this.idleStatus();
  }

  toggleRehearse(): void {
    this.setRecMode(this.app.recMode === "rehearse" ? "record" : "rehearse");
  }

  toggleKeepRolling(): void {
    this.prefs.keepRolling = !this.prefs.keepRolling;
    this.services.savePrefs();
    this.idleStatus();
  }

  togglePicture(): void {
    if (!this.project?.picture || this.services.takeBusy()) return;
    this.prefs.withPicture = !this.prefs.withPicture;
    this.services.savePrefs();
    this.idleStatus();
  }

  toggleShort(): void {
    const line = this.project?.script.lines[this.app.lineIx];
    if (!line?.short || this.services.takeBusy()) return;
    this.services.lines.toggleShort(line.id);
    this.idleStatus();
  }

  rehearseNow(): void {
    if (this.app.mode === "idle") void this.startPass(true);
  }

  rehearseKey(): void {
    if (this.app.mode === "rehearse") this.rehearsalToTake();
    else this.toggleRehearse();
  }

  // The output opened and the film's sound of the pass Space would start on the current
  // line decoded ahead, so that the pass starts without waiting for either.
  cueOutput(): void {
    const { project, services } = this;
    const { output, picture } = services;
    const lines = project?.script.lines ?? [];
    const current = lines[this.app.lineIx];
    if (this.app.mode !== "idle" || !project || !output || !picture || !current || this.app.recMode === "free") return;
    const covers = coversOf(lines, this.app.lineIx, this.app.selEnd, project.fps, this.prefs.keepRolling);
    const run = isRun(covers, this.prefs.keepRolling);
    const how = { rehearse: this.app.recMode === "rehearse", free: false, covers: run ? covers : [] };
    const pass = newPass(services, project, run ? lines[covers[0].ix] : current, how, { picture: true, duration: picture.duration, capture: "" });
    if (pass.usePic && pass.end > Math.max(0, pass.from)) output.cue(pass.s, Math.max(0, pass.from), pass.end);
  }

  // The Record view's own line: elsewhere it would tell of a view the user is not in.
  idleStatus(): void {
    if (this.app.mode !== "idle" || this.app.screen !== "studio" || this.app.view !== "rec") return;
    const { audio, capture } = this.services;
    const idle = idleText(currentIdleView(this.services, audio.hasContext() && capture.isOpen()));
    this.services.setStatus("idle", idle.parts, idle.icon);
  }

  // ---- closing ----

  // Stops and saves a running pass for a closing window, waiting at most `ms`. While a kept
  // capture's journal is still written the first close is refused.
  async finishForClose(ms: number): Promise<boolean> {
    this.cycleOff();
    const running = this.pass;
    const capture = running?.keep ? running.capture : null;
    const work = running ? this.stopPass(true) : this.saving;
    if (work) {
      let timer = 0;
      const finished = await Promise.race([
        work.then(() => true, () => true),
        new Promise<boolean>((resolve) => (timer = this.services.clock.setTimeout(() => resolve(false), ms))),
      ]);
      this.services.clock.clearTimeout(timer);
      if (!finished && capture && this.services.saving.journalOpen(capture) && !this.closeRefused) {
        this.closeRefused = true;
        this.services.showBanner(() => text("app.close.stillWriting"));
        return false;
      }
    }
    this.closeRefused = false;
    return true;
  }

  // A closing project takes its pass and the journals of a cancelled one with it.
  projectClosed(): void {
    const pass = this.pass;
    this.cycleOff();
    if (pass) {
      const { saving } = this.services;
      void this.halt(false).then((halted) => saving.closeJournal(pass.capture, halted?.result?.journaled));
      for (const part of pass.rolled) saving.closeJournal(part.capture, part.journaled);
    }
    this.endCancelled();
  }

  private setMode(mode: Mode): void {
    this.app.mode = mode;
  }
}
