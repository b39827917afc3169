// A line's text cut into runs for the prompter: a character carrying the combining acute
// accent stands alone as a stressed letter (the accent itself never shows), and with a proof
// view the script words and the extra words heard become words of their kind.

export type RunKind = "plain" | "stress";
export interface TextRun {
  kind: RunKind;
  text: string;
}

const acute = "\u0301";

export function stressRuns(text: string): TextRun[] {
  const runs: TextRun[] = [];
  let plain = "";
  const chars = [...text];
  for (let i = 0; i < chars.length; i++) {
    if (chars[i] === acute) continue;
    if (chars[i + 1] === acute) {
      if (plain) runs.push({ kind: "plain", text: plain });
      plain = "";
      runs.push({ kind: "stress", text: chars[i] });
    } else plain += chars[i];
  }
  if (plain) runs.push({ kind: "plain", text: plain });
  return runs;
}

export type WordKind = "same" | "changed" | "missed";
export interface ProofWord {
  from: number; // character offsets in the line text
  to: number;
  kind: WordKind;
  at: number; // seconds into the take
  heard?: string;
}
export interface ProofExtra {
  after: number; // index of the script word before it, -1 when none
  heard: string;
  at: number;
}
export interface ProofView {
  text: ProofWord[];
  extras: ProofExtra[];
}

export type ProofPiece =
  | { kind: "text"; text: string }
  | { kind: "word"; word: WordKind; text: string; at: number; heard?: string }
  | { kind: "extra"; text: string; at: number };

export function proofPieces(text: string, view: ProofView | null): ProofPiece[] {
  if (!view) return [{ kind: "text", text }];
  const pieces: ProofPiece[] = [];
  const extrasAfter = (index: number) => {
    for (const extra of view.extras) if (extra.after === index) pieces.push({ kind: "extra", text: extra.heard, at: extra.at });
  };
  let cursor = 0;
  view.text.forEach((word, index) => {
    if (word.from > cursor) pieces.push({ kind: "text", text: text.slice(cursor, word.from) });
    extrasAfter(index - 1);
    pieces.push({ kind: "word", word: word.kind, text: text.slice(word.from, word.to), at: word.at, heard: word.heard });
    cursor = Math.max(cursor, word.to);
  });
  if (cursor < text.length) pieces.push({ kind: "text", text: text.slice(cursor) });
  const last = view.text.length - 1;
  if (last >= 0 && view.extras.some((extra) => extra.after === last)) {
    pieces.push({ kind: "text", text: " " });
    extrasAfter(last);
  }
  return pieces;
}
