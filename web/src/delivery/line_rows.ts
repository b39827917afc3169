// The Delivery view's line table: one row per uncut line in script order, with the state of
// its picked take for delivery (the first rule that matches wins), the flags that make it a
// line with issues, and the counts above the table.
import type { CueList, CueOverrun, ProcessedCue, ScriptLine, TakeFile } from "../bridge/project_records";
import type { Role } from "../model/script_model";
import { takesByLine } from "../model/script_model";
import { text } from "../texts/text";
import { cueFresh, type FreshnessSource } from "./cue_freshness";

export type Verdict = "none" | "warn" | "bad" | "ok";

export interface LineRow {
  id: string;
  role: string;
  text: string;
  takes: number;
  lufs: number | null;
  peak: number | null;
  flags: string[];
  verdict: Verdict;
  state: string;
  playable: boolean;
}

export interface RowSource extends FreshnessSource {
  lines: readonly ScriptLine[];
  roles: readonly Role[];
  takes: TakeFile[];
}

// A take louder than this at its peak is flagged.
export const peakLimitDb = -1;

export const cuesOf = (cues: unknown): CueList | null => (typeof cues === "object" && cues !== null ? (cues as CueList) : null);

function overrunText(flag: CueOverrun): string {
  if (flag.kind === "deadline") return text("delivery.overrun.deadline", { frames: flag.frames, at: flag.at });
  return text(flag.kind === "long" ? "delivery.overrun.long" : "delivery.overrun.early", { frames: flag.frames });
}

function flagsOf(source: RowSource, star: string | undefined, cue: ProcessedCue | undefined): string[] {
  const meta = star ? source.state.takes[star] : undefined;
  const flags: string[] = [];
  if (meta?.peak !== undefined && meta.peak > peakLimitDb) flags.push(text("delivery.qc.peak"));
  if (meta?.beepLeak !== undefined && meta.beepLeak !== null) flags.push(text("delivery.qc.beep_leak"));
  for (const flag of cue?.overrun ?? []) flags.push(overrunText(flag));
  return flags;
}

function verdictOf(source: RowSource, line: ScriptLine, star: string | undefined, cue: ProcessedCue | undefined, flags: string[]): [Verdict, string] {
  if (!star) return ["none", text("delivery.state.none")];
  if (!cue) return ["warn", text("delivery.state.unprocessed")];
  if (cue.take !== star) return ["warn", text("delivery.qc.not_chosen")];
  if (!cueFresh(source, line, cue)) return ["warn", text("delivery.qc.stale")];
  if (flags.length > 0) return ["bad", text("delivery.state.issues")];
  return ["ok", text("delivery.state.ready")];
}

export function lineRows(source: RowSource): LineRow[] {
  const byLine = takesByLine(source.takes);
  const cues = new Map((source.cues?.cues ?? []).map((cue) => [cue.line, cue]));
  return source.lines
    .filter((line) => line.cut === undefined)
    .map((line) => {
      const star = source.state.lines[line.id]?.star;
      const cue = cues.get(line.id);
      const meta = star ? source.state.takes[star] : undefined;
      const flags = flagsOf(source, star, cue);
      const [verdict, state] = verdictOf(source, line, star, cue, flags);
      return {
        id: line.id,
        role: source.roles.find((role) => role.id === line.roleId)?.name ?? "",
        text: line.text.replaceAll("\u0301", ""),
        takes: byLine.get(line.id)?.length ?? 0,
        lufs: cue?.lufs ?? meta?.lufs ?? null,
        peak: meta?.peak ?? null,
        flags,
        verdict,
        state,
        playable: cue !== undefined && star !== undefined && cue.take === star,
      };
    });
}

export type RowCounts = Record<Verdict, number>;

export function rowCounts(rows: readonly LineRow[]): RowCounts {
  const counts: RowCounts = { ok: 0, warn: 0, bad: 0, none: 0 };
  for (const row of rows) counts[row.verdict]++;
  return counts;
}

// "{n} ready" always; the others only when some line has them.
export function countTexts(counts: RowCounts): { verdict: Verdict; text: string }[] {
  const keys = { ok: "deliveryView.ok", warn: "deliveryView.warn", bad: "deliveryView.bad", none: "deliveryView.none" } as const;
  return (["ok", "warn", "bad", "none"] as const)
    .filter((verdict) => verdict === "ok" || counts[verdict] > 0)
    .map((verdict) => ({ verdict, text: text(keys[verdict], { n: counts[verdict] }) }));
}
