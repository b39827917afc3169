// The status line of the Record view: the live text of a running pass, every display frame,
// and the idle text that tells what the next press of the transport key does.
import { keyOfCommand } from "../keys/bindings";
import type { StatusKind } from "../state/app_state";
import { boldPart, formatNumber, keyPart, richText, text, type TextKey, type TextPart } from "../texts/text";
import type { Cover } from "./pass_timing";

export const overloadPeak = 0.944;
export const quietPeak = 0.0056;

// What the live text reads of the running pass.
export interface LiveView {
  keep: boolean;
  capturing: boolean;
  free: boolean;
  ws: number;
  len: number;
  beat: number;
  useBeeps: boolean;
  punch: number;
  covers: Cover[];
  run: boolean;
  punchAllowed: boolean;
  punchBack: number;
  native: boolean;
}

export interface LiveText {
  kind: StatusKind;
  parts: TextPart[];
}

const space = () => keyPart(keyOfCommand("rec.transport"));
const esc = () => keyPart(keyOfCommand("rec.cancel"));
const seconds = (s: number) => formatNumber(Math.max(0, s), 1);
const joined = (...pieces: TextPart[][]): TextPart[] =>
  pieces.filter((piece) => piece.length > 0).flatMap((piece, i) => (i === 0 ? piece : [{ kind: "text" as const, text: " · " }, ...piece]));

function warning(peak: number, r: number, free: boolean): TextPart[] {
  if (peak > overloadPeak) return richText("record.live.overload");
  if (r > (free ? 4 : 1.5) && peak < quietPeak) return richText("record.live.noVoice");
  return [];
}

function beforeWindow(view: LiveView, what: TextPart, r: number): TextPart[] {
  const beep = 4 - Math.ceil(-r / view.beat - 1e-9);
  if (view.useBeeps && beep >= 1 && beep <= 3) return richText("record.live.beep", { what, beep, esc: esc() });
  return richText("record.live.lead", { what, esc: esc() });
}

function tailOf(view: LiveView): TextPart[] {
  if (!view.keep || !view.capturing || view.free) return [];
  if (view.run) return richText("record.live.noPunchRun");
  if (view.punchAllowed) return richText("record.live.back", { key: keyPart(keyOfCommand("rec.punch")), s: view.punchBack });
  return richText("record.live.noPunches");
}

function mainText(view: LiveView, what: TextPart, t: number, liveIx: number): TextPart[] {
  const verb = view.keep ? "Save" : "Stop";
  if (t < view.punch) return richText("record.live.punch", { in: seconds(view.ws - t), esc: esc() });
  if (view.run) {
    const cover = view.covers[liveIx];
    const r = t - cover.ws;
    const common = { what, line: cover.id, k: liveIx + 1, n: view.covers.length, space: space() };
    if (liveIx === 0 && r < 0) return beforeWindow(view, what, r);
    if (r < 0) return richText(`record.live.nextRun${verb}` as TextKey, { ...common, in: seconds(-r) });
    const next = view.covers[liveIx + 1];
    if (r > cover.we - cover.ws && next)
      return richText(`record.live.nextRun${verb}` as TextKey, { ...common, line: next.id, k: liveIx + 2, in: seconds(next.ws - t) });
    if (r > cover.we - cover.ws) return richText(`record.live.past${verb}` as TextKey, { what, space: space() });
    return richText(`record.live.speakRun${verb}` as TextKey, { ...common, at: seconds(r), len: seconds(cover.we - cover.ws) });
  }
  const r = t - view.ws;
  if (r < 0) return beforeWindow(view, what, r);
  if (r <= view.len) return richText(`record.live.speak${verb}` as TextKey, { at: seconds(r), len: seconds(view.len), space: space() });
  return richText(`record.live.past${verb}` as TextKey, { what, space: space() });
}

// The live text at film time t (none while the picture is starting) with the capture's
// largest sample so far and how long the picture has stood (ms). A pass on the sound's
// clock goes on through a stall and says so beside its own text; one on the picture's
// clock stands with it.
export function liveText(view: LiveView, t: number | null, stallMs: number, peak: number, liveIx: number): LiveText {
  const what = boldPart(text(view.keep ? "record.live.rec" : "record.live.rehearse"));
  if (t === null) return { kind: "rec", parts: richText("record.live.starting", { what }) };
  const stood = { s: seconds(stallMs / 1000) };
  if (stallMs > 0 && !view.native) return { kind: "err", parts: richText("record.live.stalled", stood) };
  const stall = stallMs > 0 ? richText("record.live.stalledSound", stood) : [];
  const kind = stallMs > 0 ? "err" : "rec";
  const r = t - view.ws;
  // A pass without a microphone has no level to warn about.
  const warn = view.capturing ? warning(peak, r, view.free) : [];
  if (view.free) {
    const main = r < 0 ? beforeWindow(view, what, r) : richText("record.live.free", { at: seconds(r), space: space(), esc: esc() });
    return { kind, parts: joined(stall, main, warn) };
  }
  return { kind, parts: joined(stall, mainText(view, what, t, liveIx), tailOf(view), warn) };
}

// What the idle text reads of the view and the settings.
export interface IdleView {
  hasLine: boolean;
  recMode: "record" | "free" | "rehearse" | "review";
  cycle: boolean;
  hasTakes: boolean;
  micOn: boolean;
  selectionExtended: boolean;
  freePre: number;
  pre: number;
  keepRolling: boolean;
  runLines: number;
  others: number; // lines of other roles in the selection
}

export function idleText(view: IdleView): { parts: TextPart[]; icon?: "markers" } {
  const keys = { space: space() };
  if (!view.hasLine && view.recMode !== "record" && view.recMode !== "free") return { parts: richText("record.noLines"), icon: "markers" };
  if (view.recMode === "review") {
    if (!view.hasTakes) return { parts: richText("record.reviewNoTakes") };
    return { parts: richText("record.review", { ...keys, up: keyPart(keyOfCommand("rec.takeUp")), down: keyPart(keyOfCommand("rec.takeDown")) }) };
  }
  if (!view.micOn) return { parts: richText("record.micOff", keys) };
  if (!view.hasLine) return { parts: richText("record.noLinesFree", keys) };
  if (view.recMode === "free") {
    if (view.selectionExtended) return { parts: richText("record.freeRun", keys) };
    if (view.freePre > 0) return { parts: richText("record.readyFreeCount", { ...keys, pre: formatNumber(view.freePre, 1) }) };
    return { parts: richText("record.readyFree", keys) };
  }
  const mode = text(view.recMode === "rehearse" ? "record.mode.rehearse" : view.cycle ? "record.mode.cycle" : "record.mode.take");
  const common = { ...keys, mode, pre: formatNumber(view.pre, 1) };
  if (view.keepRolling) return { parts: richText("record.readyRolling", common) };
  if (view.runLines > 1 && view.others > 0) return { parts: richText("record.readyRunOthers", { ...common, n: view.runLines, others: view.others }) };
  if (view.runLines > 1) return { parts: richText("record.readyRun", { ...common, n: view.runLines }) };
  return { parts: richText("record.ready", common) };
}
