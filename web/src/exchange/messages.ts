// The wording of an import's outcome.
import type { ExchangeImportReport, PackageInspection } from "../bridge/command_records";
import { text } from "../texts/text";

export interface Outcome {
  ok: boolean;
  message: string;
}

export function importOutcome(report: Pick<ExchangeImportReport, "added" | "skipped" | "failed">, offer: Pick<PackageInspection, "kind" | "author">): Outcome {
  const n = report.added.length;
  const failed = report.failed.length > 0 ? text("exchange.failed", { n: report.failed.length, names: report.failed.map((file) => file.name).join(", ") }) : "";
  if (n === 0) return failed !== "" ? { ok: false, message: failed } : { ok: true, message: text("exchange.nothingNew") };
  const author = offer.author?.trim() || text("exchange.someone");
  const head = offer.kind === "folder" ? text("exchange.inDoneFolder", { n }) : text("exchange.inDone", { n, author });
  const notes = [...(report.skipped > 0 ? [text("exchange.skipped", { n: report.skipped })] : []), ...(failed !== "" ? [failed] : [])];
  return { ok: true, message: notes.length > 0 ? `${head} (${notes.join("; ")})` : head };
}
