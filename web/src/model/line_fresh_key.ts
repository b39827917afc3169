// What a line's processed cue depends on, as the page sees it: the picked take with its film
// start, clock and comp pieces, the settings of the line's role, the role's reference while
// tone matching uses another take, the window and the deadline. The store keeps these keys
// as they stood when the native side last answered its freshness map; a line whose key has
// changed since was edited here after that answer, so its cue no longer counts as fresh.
import { roleSettings, settingsKey } from "./recipe";
import type { ScriptLine, Session } from "./script_model";

export function lineFreshKey(session: Session, line: ScriptLine): string | null {
  const star = session.lines[line.id]?.star;
  if (!star) return null;
  const meta = session.takes[star] ?? {};
  const settings = roleSettings(session.fx, session.roleFx, line.roleId);
  const refs = (typeof session.refs === "object" && session.refs !== null ? session.refs : {}) as Record<string, unknown>;
  const ref = line.roleId ? refs[line.roleId] : undefined;
  const matched = settings.tone > 0 && typeof ref === "string" && ref !== star ? ref : null;
  return JSON.stringify([star, meta.filmStart ?? null, meta.clock ?? null, meta.recipe ?? null, settingsKey(settings), matched, line.window, line.deadline ?? null]);
}

export function freshKeysOf(session: Session, lines: readonly ScriptLine[]): Record<string, string> {
  const keys: Record<string, string> = {};
  for (const line of lines) {
    const key = lineFreshKey(session, line);
    if (key !== null) keys[line.id] = key;
  }
  return keys;
}
