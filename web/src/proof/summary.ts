// A proof view in words, and the text a take was recorded with.
import type { ScriptLine, TakeMeta } from "../model/script_model";
import { formatList } from "../texts/format";
import { text } from "../texts/text";
import type { ProofIssues } from "./alignment";

export function proofSummary(issues: ProofIssues): string {
  const parts: string[] = [];
  if (issues.missed > 0) parts.push(text("proof.missed", { n: issues.missed }));
  if (issues.extra > 0) parts.push(text("proof.extra", { n: issues.extra }));
  if (issues.changed > 0) parts.push(text("proof.changed", { n: issues.changed }));
  return parts.length === 0 ? text("proof.matched") : formatList(parts);
}

export const issueCount = (issues: ProofIssues) => issues.missed + issues.extra + issues.changed;

// A take recorded in the short variant of a line that has one read the short text; one
// recorded in full the full text; one that says neither is compared with what the line shows.
export function recordedText(line: ScriptLine, meta: TakeMeta | undefined, shownShort: boolean): string {
  if (meta?.variant === "short" && line.short) return line.short;
  if (meta?.variant === "full") return line.text;
  return shownShort && line.short ? line.short : line.text;
}
