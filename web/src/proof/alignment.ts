// A take's proof against the text it was recorded with: the script words and the words heard
// aligned by the least cost (a missed or an extra word costs 1, a changed one 1 and a little
// more the less alike it is), then read forwards into the views the take list, the inspector
// and the prompter show.
import type { Proof } from "../bridge/command_records";
import type { ProofExtra, ProofWord as TextWord, WordKind } from "../monitor/text_runs";
import { heardParts, scriptWords, type HeardPart, type ScriptWord } from "./words";

export type ShownKind = WordKind | "extra";

export interface ShownWord {
  kind: ShownKind;
  heard: string; // empty for a missed word
  said: string; // the script word of a missed or changed word
  at: number; // seconds in the take
}

export interface ProofIssues {
  missed: number;
  extra: number;
  changed: number;
}

export interface ProofView {
  words: ShownWord[];
  text: (TextWord & { norm: string })[];
  extras: ProofExtra[];
  issues: ProofIssues;
}

function levenshtein(a: string[], b: string[]): number {
  let row = Array.from({ length: b.length + 1 }, (_, j) => j);
  for (let i = 1; i <= a.length; i++) {
    const next = [i];
    for (let j = 1; j <= b.length; j++) next.push(Math.min(row[j] + 1, next[j - 1] + 1, row[j - 1] + (a[i - 1] === b[j - 1] ? 0 : 1)));
    row = next;
  }
  return row[b.length];
}

export function similarity(a: string, b: string): number {
  if (a === b) return 1;
  const [x, y] = [[...a], [...b]];
  return 1 - levenshtein(x, y) / Math.max(x.length, y.length, 1);
}

export const pairCost = (a: string, b: string) => (a === b ? 0 : 1 + 0.9 * (1 - similarity(a, b)));

type Step = { kind: "pair"; i: number; j: number } | { kind: "missed"; i: number } | { kind: "extra"; j: number };

const near = (a: number, b: number) => Math.abs(a - b) < 1e-9;

// The cheapest path, traced back from the end preferring a pair, then a missed word.
export function align(said: readonly string[], heard: readonly string[]): Step[] {
  const n = said.length;
  const m = heard.length;
  const cost: number[][] = Array.from({ length: n + 1 }, (_, i) => Array.from({ length: m + 1 }, (_, j) => (i === 0 ? j : j === 0 ? i : 0)));
  for (let i = 1; i <= n; i++)
    for (let j = 1; j <= m; j++)
      cost[i][j] = Math.min(cost[i - 1][j - 1] + pairCost(said[i - 1], heard[j - 1]), cost[i - 1][j] + 1, cost[i][j - 1] + 1);
  const steps: Step[] = [];
  let [i, j] = [n, m];
  while (i > 0 || j > 0) {
    if (i > 0 && j > 0 && near(cost[i][j], cost[i - 1][j - 1] + pairCost(said[i - 1], heard[j - 1]))) steps.push({ kind: "pair", i: --i, j: --j });
    else if (i > 0 && near(cost[i][j], cost[i - 1][j] + 1)) steps.push({ kind: "missed", i: --i });
    else steps.push({ kind: "extra", j: --j });
  }
  return steps.reverse();
}

// `end` is the take's length in seconds: the time of a missed word that no heard word follows
// when none precedes it either.
export function proofView(proof: Proof, text: string, end: number): ProofView {
  const script: ScriptWord[] = scriptWords(text);
  const heard: HeardPart[] = heardParts(proof.words);
  const steps = align(script.map((w) => w.norm), heard.map((w) => w.norm));
  const view: ProofView = { words: [], text: [], extras: [], issues: { missed: 0, extra: 0, changed: 0 } };
  let lastScript = -1;
  let lastHeard: HeardPart | null = null;
  const nextHeardAt = (from: number) => {
    for (let k = from; k < steps.length; k++) {
      const step = steps[k];
      if (step.kind !== "missed") return heard[step.j].at;
    }
    return lastHeard?.at ?? end;
  };
  for (const [k, step] of steps.entries()) {
    if (step.kind === "extra") {
      const part = heard[step.j];
      view.words.push({ kind: "extra", heard: part.text, said: "", at: part.at });
      view.extras.push({ after: lastScript, heard: part.text, at: part.at });
      view.issues.extra++;
      lastHeard = part;
      continue;
    }
    const word = script[step.i];
    lastScript = view.text.length;
    if (step.kind === "missed") {
      const at = nextHeardAt(k + 1);
      view.words.push({ kind: "missed", heard: "", said: word.text.replaceAll("\u0301", ""), at });
      view.text.push({ from: word.from, to: word.to, norm: word.norm, kind: "missed", at });
      view.issues.missed++;
      continue;
    }
    const part = heard[step.j];
    const kind: WordKind = word.norm === part.norm ? "same" : "changed";
    view.words.push({ kind, heard: part.text, said: kind === "changed" ? word.text.replaceAll("\u0301", "") : "", at: part.at });
    view.text.push({ from: word.from, to: word.to, norm: word.norm, kind, at: part.at, heard: part.text });
    if (kind === "changed") view.issues.changed++;
    lastHeard = part;
  }
  return view;
}
