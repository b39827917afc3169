// Which added takes become their line's chosen take: those the package marked chosen, for a
// line without a chosen take yet, whose text is still the line's.
import type { ExchangeImportReport } from "../bridge/command_records";
import { takeTextStale, type Script, type Session } from "../model/script_model";

export function takesToChoose(added: ExchangeImportReport["added"], script: Pick<Script, "lines">, state: Pick<Session, "lines">): { line: string; file: string }[] {
  const picked = new Map<string, string>();
  for (const take of added) {
    if (!take.chosen || picked.has(take.line) || state.lines[take.line]?.star) continue;
    const line = script.lines.find((own) => own.id === take.line);
    if (!line || takeTextStale(line, take.meta)) continue;
    picked.set(take.line, take.file);
  }
  return [...picked].map(([line, file]) => ({ line, file }));
}
