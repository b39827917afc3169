// The phrases of a comp draft: stretches of a line's takes placed on the film, sorted by
// where they start and never overlapping. A new phrase cuts into those it covers; a moved or
// trimmed one stops at its neighbours.
export type PhrasePart = "a" | "b" | "body";

export interface Phrase {
  take: string;
  from: number; // seconds in the take
  to: number;
  at: number; // film seconds where the phrase starts
}

export const shortestPhrase = 0.05;
const slack = 1e-6;

export const phraseEnd = (phrase: Phrase) => phrase.at + phrase.to - phrase.from;
const length = (phrase: Phrase) => phrase.to - phrase.from;
const sorted = (phrases: Phrase[]) => phrases.filter((p) => length(p) >= shortestPhrase).sort((a, b) => a.at - b.at);

// The film range [t0, t1) of a take that starts at `start` and lasts `duration`, added over
// the draft; null when less than the shortest phrase of the take lies in it.
export function addPhrase(phrases: readonly Phrase[], take: string, start: number, duration: number, t0: number, t1: number): Phrase[] | null {
  const from = Math.max(0, t0 - start);
  const to = Math.min(duration, t1 - start);
  if (to - from < shortestPhrase) return null;
  const added: Phrase = { take, from, to, at: start + from };
  const [a, b] = [added.at, phraseEnd(added)];
  const kept = phrases.flatMap((phrase) => {
    const end = phraseEnd(phrase);
    if (end <= a || phrase.at >= b) return [phrase];
    const parts: Phrase[] = [];
    if (phrase.at < a) parts.push({ ...phrase, to: phrase.from + (a - phrase.at) });
    if (end > b) parts.push({ ...phrase, from: phrase.from + (b - phrase.at), at: b });
    return parts;
  });
  return sorted([...kept, added]);
}

// A phrase dragged whole ("body") to start at t0, or by one edge ("a" to t0, "b" to t1),
// within its neighbours and its take; a change leaving it too short is not made.
export function movePhrase(phrases: readonly Phrase[], index: number, t0: number, t1: number, part: PhrasePart, duration: number): Phrase[] {
  const phrase = phrases[index];
  if (!phrase) return [...phrases];
  const before = index > 0 ? phraseEnd(phrases[index - 1]) : 0;
  const after = index + 1 < phrases.length ? phrases[index + 1].at : Infinity;
  let next: Phrase = phrase;
  if (part === "body") {
    const at = Math.min(Math.max(before, t0), after - length(phrase));
    if (at < before - slack) return [...phrases];
    next = { ...phrase, at };
  } else if (part === "a") {
    const from = Math.max(0, phrase.from + (Math.max(before, t0) - phrase.at));
    next = { ...phrase, from, at: phrase.at + (from - phrase.from) };
  } else {
    next = { ...phrase, to: Math.min(duration, phrase.to + (Math.min(after, t1) - phraseEnd(phrase))) };
  }
  if (length(next) < shortestPhrase) return [...phrases];
  return phrases.map((p, k) => (k === index ? next : p));
}

export function dropPhrase(phrases: readonly Phrase[], index: number): Phrase[] {
  return phrases.filter((_, k) => k !== index);
}

export const compFade = 0.012;

// The comp's recipe: each phrase placed from the first one's start.
export function compRecipe(phrases: readonly Phrase[]) {
  const origin = phrases[0]?.at ?? 0;
  return { origin, recipe: phrases.map((p) => ({ take: p.take, from: p.from, to: p.to, at: p.at - origin, fade: compFade })) };
}
