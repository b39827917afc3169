// The wording of a saved mix: the checks it passed, and those that failed without refusing
// the file as a note after them (then the message is an error).
import type { MasterCheck, MixExportResult } from "../bridge/command_records";
import { formatList } from "../texts/format";
import { formatNumber, text } from "../texts/text";

const figure = (value: number | null) => (value === null ? text("mix.unmeasured") : formatNumber(value, 1));

export function checkText(check: MasterCheck): string {
  if (check.id === "roomTone") return text(check.ok ? "mix.roomToneOn" : "mix.roomToneOff");
  const what = text(`mix.checks.${check.id}`);
  const unit = check.id === "lufs" ? "LUFS" : check.id === "truePeak" ? "dBTP" : text("mix.db");
  const value = figure(check.value);
  if (check.min !== null && check.max !== null) return text("mix.checkRange", { what, value, unit, min: formatNumber(check.min, 1), max: formatNumber(check.max, 1) });
  if (check.max !== null) return text("mix.checkMax", { what, value, unit, max: formatNumber(check.max, 1) });
  return text("mix.check", { what, value, unit });
}

export interface Outcome {
  kind: "ok" | "err";
  message: string;
}

// A hard check that failed never reaches here: the native side refused the file.
export function mixOutcome(result: Pick<MixExportResult, "file" | "checks">): Outcome {
  const passed = result.checks.filter((check) => check.ok).map(checkText);
  const failed = result.checks.filter((check) => !check.ok).map(checkText);
  const saved = text("delivery.mixSaved", { file: result.file, checks: formatList(passed) });
  if (failed.length === 0) return { kind: "ok", message: saved };
  return { kind: "err", message: `${saved} ${text("delivery.mixNote", { checks: formatList(failed) })}` };
}
