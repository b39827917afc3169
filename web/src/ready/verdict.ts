// The sound test's one verdict, the first row of the table that matches, with its action.
import { formatNumber, text, type TextKey } from "../texts/text";
import type { TestReport } from "./level_stats";

export type VerdictKind = "ok" | "warn" | "bad";
export type VerdictKey =
  | "stream" | "other" | "several" | "clip" | "drop" | "leak" | "quiet" | "noise" | "hot"
  | "narrow" | "proc" | "slow" | "ok" | "latency" | "voice" | "unheard";
export type VerdictAction = "reconnect" | "use" | "choose" | "again" | "find" | "record";

export interface Verdict {
  kind: VerdictKind;
  key: VerdictKey;
  // The text's key and its values.
  text: string;
  values: Record<string, string | number>;
  action: VerdictAction;
}

export interface VerdictInput {
  report: TestReport | null;
  missing: number; // share of the test's frames that never came
  gaps: number;
  probeGainDb: number | null; // of the probe found in the microphone
  deviceRate: number; // 0 when unknown
  processed: boolean;
  inMs: number;
  outMs: number;
  residualMs: number | null;
}

const row = (kind: VerdictKind, key: VerdictKey, text: string, action: VerdictAction, values: Verdict["values"] = {}): Verdict => ({
  kind, key, text: `ready.verdict.${text}`, values, action,
});

export const unheardVerdict = (): Verdict => ({ kind: "bad", key: "unheard", text: "ready.unheard", values: {}, action: "find" });

export function verdictOf(input: VerdictInput): Verdict {
  const { report } = input;
  if (!report || input.missing > 0.5) return row("bad", "stream", "stream", "reconnect");
  const chosen = report.channels[report.tested];
  const voiced = chosen?.voiced ?? false;
  if (report.pick !== null && !voiced) return row("bad", "other", "elsewhere", "use", { n: report.pick + 1 });
  if (report.pick === null && report.voiced.length > 1) return row(voiced ? "warn" : "bad", "several", "several", "choose");
  if (!voiced) return row("bad", "voice", "voice", "again");
  const latency = input.inMs + input.outMs + (input.residualMs ?? 0);
  if (chosen.clipped >= 4) return row("bad", "clip", "clip", "again");
  if (input.gaps > 0) return row("bad", "drop", "drop", "again");
  if (input.probeGainDb !== null && input.probeGainDb > -45) return row("bad", "leak", "leak", "find");
  if (chosen.peakDb < -20) return row("warn", "quiet", "quiet", "again");
  if (chosen.voice - chosen.floor < 12) return row("bad", "noise", "loudNoise", "again");
  if (chosen.peakDb > -3) return row("warn", "hot", "hot", "again");
  if (chosen.voice - chosen.floor < 20) return row("warn", "noise", "noise", "again");
  if (input.deviceRate > 0 && input.deviceRate < 32000) return row("warn", "narrow", "narrow", "again", { khz: input.deviceRate / 1000 });
  if (input.processed) return row("warn", "proc", "proc", "again");
  if (latency > 120) return row("warn", "slow", "slow", "find", { ms: Math.round(latency) });
  if (input.residualMs !== null || input.inMs + input.outMs > 0) return row("ok", "ok", "ok", "record");
  return row("warn", "latency", "latency", "again");
}

// The verdict as the card says it: kHz with one decimal, and after a move to another input
// (when not bad) the input it was found on first.
export function verdictLine(verdict: Verdict, moved: number | null): string {
  const values = { ...verdict.values };
  if (typeof values.khz === "number") values.khz = formatNumber(values.khz, 1);
  const said = text(verdict.text as TextKey, values);
  return moved !== null && verdict.kind !== "bad" ? text("readyCard.moved", { n: moved + 1, text: said }) : said;
}
