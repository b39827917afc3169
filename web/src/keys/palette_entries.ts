// The palette's entries: the live commands that have an action, ordered for an empty query
// or ranked by the query.
import { text, type TextKey } from "../texts/text";
import { actionOf, commandTable, groups, holds, type Command, type Scope } from "./command_table";
import { isLive, type Where } from "./command_for";
import { fuzzyScore } from "./fuzzy";

export interface Entry {
  command: Command;
  label: string;
  group: string;
  available: boolean;
}

const scopeRank = (scope: Scope) => (scope === "app" ? 2 : scope === "studio" ? 1 : 0);

export function paletteEntries(where: Where): Entry[] {
  return commandTable
    .filter((command) => command.id !== "app.palette" && actionOf(command.id) && isLive(command.scope, where))
    .map((command) => ({
      command,
      label: command.label(),
      group: text(`commands.groups.${command.group}` as TextKey),
      available: holds(command),
    }))
    .filter((entry) => entry.available || !entry.command.family);
}

export function rankEntries(entries: Entry[], query: string): Entry[] {
  if (query.trim() === "") {
    return entries
      .map((entry, index) => ({ entry, index }))
      .sort(
        (a, b) =>
          Number(b.entry.available) - Number(a.entry.available) ||
          scopeRank(a.entry.command.scope) - scopeRank(b.entry.command.scope) ||
          groups.indexOf(a.entry.command.group) - groups.indexOf(b.entry.command.group) ||
          a.index - b.index,
      )
      .map(({ entry }) => entry);
  }
  return entries
    .map((entry) => ({
      entry,
      score: Math.max(fuzzyScore(query, entry.label), fuzzyScore(query, `${entry.group} ${entry.label}`) - 1),
    }))
    .filter(({ score }) => score >= 0)
    .sort((a, b) => b.score - a.score || Number(b.entry.available) - Number(a.entry.available))
    .map(({ entry }) => entry);
}
