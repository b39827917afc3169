// The automatic window of a line added at the picture: its end follows the time the text
// takes to speak, until the window is moved by hand.
import type { ScriptLine, Window } from "../../model/script_model";

const vowels = /[аеєиіїоуюяaeiouy]/giu;
const trailing = /[.!?…\s]*$/u;
const pauses: Record<string, number> = { ",": 0.15, ";": 0.2, ":": 0.2, "—": 0.2, "–": 0.2, ".": 0.3, "!": 0.3, "?": 0.3, "…": 0.4 };

// Seconds to speak a text: vowels over 5.5, plus the pauses of its punctuation (not of the
// closing run), at least 0.8 s; stress marks and bracketed parts do not count.
export function speakingSeconds(text: string): number {
  const plain = text.replace(/\u0301/g, "").replace(/\[[^\]]*\]|\([^)]*\)/g, " ");
  const body = plain.replace(trailing, "");
  const voiced = (plain.match(vowels)?.length ?? 0) / 5.5;
  let pause = 0;
  for (const char of body) pause += pauses[char] ?? 0;
  return Math.max(0.8, voiced + pause);
}

// The fitted end: in + the speaking time in frames, at least a frame, not beyond the film
// or the start of the role's next line.
export function autoWindowEnd(line: ScriptLine, lines: readonly ScriptLine[], fps: number, frames: number): number {
  const start = line.window[0];
  let limit = frames;
  for (const other of lines)
    if (other !== line && other.roleId === line.roleId && other.window[0] > start) limit = Math.min(limit, other.window[0]);
  const end = start + Math.max(1, Math.round(speakingSeconds(line.text) * fps));
  return Math.max(start + 1, Math.min(end, limit));
}

// The lines that keep their automatic window, with the window they were last given; the
// project store forgets them when a project closes.
const autoWindows = new Map<string, Window>();

export const rememberAutoWindow = (line: ScriptLine) => autoWindows.set(line.id, [...line.window]);
export const forgetAutoWindows = () => autoWindows.clear();
export const hasAutoWindow = (id: string) => autoWindows.has(id);

// After a text edit: a line still at its remembered window gets its end fitted; a line whose
// window was moved since loses its automatic window.
export function refitAutoWindow(line: ScriptLine, lines: readonly ScriptLine[], fps: number, frames: number): void {
  const kept = autoWindows.get(line.id);
  if (!kept) return;
  if (kept[0] !== line.window[0] || kept[1] !== line.window[1]) {
    autoWindows.delete(line.id);
    return;
  }
  line.window = [line.window[0], autoWindowEnd(line, lines, fps, frames)];
  rememberAutoWindow(line);
}

// A window set by hand ends the automatic one.
export const endAutoWindow = (id: string) => autoWindows.delete(id);
