// Words as the proof compares them: normalised, read off a line's text with their character
// ranges (bracketed words left out), and read off what the recognition heard.
import type { ProofWord as HeardWord } from "../bridge/command_records";

const notLetterOrNumber = /[^\p{L}\p{N}]/gu;
const acute = "\u0301";
const dash = /\p{Pd}/u;

export function normaliseWord(word: string): string {
  return word.toLowerCase().replace(/ґ/g, "г").replace(notLetterOrNumber, "");
}

// A marker of sound that is no speech: "[music]", "(laughs)", "*sigh*", "♪".
export const nonSpeech = (word: string) => /^[[(*♪]/.test(word.trim());

export interface ScriptWord {
  from: number; // character offsets in the line text
  to: number;
  norm: string;
  text: string;
}

const opening = "[({";
const closing = "])}";
const breaks = (c: string) => /\s/u.test(c) || dash.test(c) || opening.includes(c) || closing.includes(c) || c === "/";
const letterOrNumber = (c: string) => /[\p{L}\p{N}]/u.test(c);

export function scriptWords(text: string): ScriptWord[] {
  const words: ScriptWord[] = [];
  let depth = 0;
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (opening.includes(c)) depth++;
    else if (closing.includes(c)) depth = Math.max(0, depth - 1);
    if (breaks(c)) {
      i++;
      continue;
    }
    let end = i;
    while (end < text.length && !breaks(text[end])) end++;
    if (depth === 0) {
      let from = i;
      let to = end;
      while (from < to && !letterOrNumber(text[from])) from++;
      while (to > from && !letterOrNumber(text[to - 1]) && text[to - 1] !== acute) to--;
      const norm = normaliseWord(text.slice(i, end));
      if (norm !== "") words.push({ from, to, norm, text: text.slice(from, to) });
    }
    i = end;
  }
  return words;
}

export interface HeardPart {
  text: string;
  norm: string;
  at: number;
}

// The speech heard, each word split at its dashes; a part keeps its word's start.
export function heardParts(words: readonly HeardWord[]): HeardPart[] {
  return words
    .filter((word) => !nonSpeech(word.text))
    .flatMap((word) =>
      word.text
        .trim()
        .split(dash)
        .map((part) => ({ text: part, norm: normaliseWord(part), at: word.start }))
        .filter((part) => part.norm !== ""),
    );
}

const maxHeardText = 2000;

// What was heard as a line's text: the speech only, joined with single blanks, with no blank
// before closing punctuation.
export function heardText(words: readonly HeardWord[]): string {
  const joined = words
    .filter((word) => !nonSpeech(word.text))
    .map((word) => word.text.trim())
    .filter((word) => word !== "")
    .join(" ")
    .replace(/ +(?=[,.!?…:;»)\]])/g, "");
  return joined.slice(0, maxHeardText);
}
