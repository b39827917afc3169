// The proof's comparison of a line's text with the words heard, and the heard text itself.
import { describe, expect, it } from "vitest";
import type { Proof } from "../../src/bridge/command_records";
import { pairCost, proofView, similarity } from "../../src/proof/alignment";
import { heardText, scriptWords } from "../../src/proof/words";
import { proofSummary } from "../../src/proof/summary";

const heard = (...words: (string | [string, number])[]): Proof => ({
  digest: "d", model: "turbo", language: "en",
  words: words.map((word, k) => (typeof word === "string" ? { text: word, start: k, end: k + 0.5, p: 0.9 } : { text: word[0], start: word[1], end: word[1] + 0.5, p: 0.9 })),
});
const kinds = (view: ReturnType<typeof proofView>) => view.words.map((w) => `${w.kind}:${w.heard || w.said}`);

describe("the proof's comparison", () => {
  it("ignores a bracketed script word and splits at a dash: 'Go (quietly) home—now' is three same words", () => {
    const view = proofView(heard("go", "home", "now"), "Go (quietly) home—now", 5);
    expect(kinds(view)).toEqual(["same:go", "same:home", "same:now"]);
    expect(view.text.map((w) => [w.from, w.to])).toEqual([[0, 2], [13, 17], [18, 21]]);
    expect(view.issues).toEqual({ missed: 0, extra: 0, changed: 0 });
  });

  it("takes 'wall' for 'walls' as one changed word at cost 1.18, not a missed and an extra one", () => {
    expect(similarity("walls", "wall")).toBeCloseTo(0.8, 10);
    expect(pairCost("walls", "wall")).toBeCloseTo(1.18, 10);
    const view = proofView(heard("the", "wall"), "The walls", 3);
    expect(kinds(view)).toEqual(["same:the", "changed:wall"]);
    expect(view.words[1]).toEqual({ kind: "changed", heard: "wall", said: "walls", at: 1 });
    expect(view.issues).toEqual({ missed: 0, extra: 0, changed: 1 });
  });

  it("never counts a heard word in brackets, parentheses, stars or a note as extra", () => {
    const view = proofView(heard("[music]", "hello", "(laughs)", "*sigh*", "♪", "there"), "Hello there", 6);
    expect(kinds(view)).toEqual(["same:hello", "same:there"]);
    expect(view.extras).toEqual([]);
  });

  it("places extra words after the last script word seen, or before the first", () => {
    const view = proofView(heard("well", "hello", "you", "there"), "Hello there", 4);
    expect(kinds(view)).toEqual(["extra:well", "same:hello", "extra:you", "same:there"]);
    expect(view.extras).toEqual([{ after: -1, heard: "well", at: 0 }, { after: 0, heard: "you", at: 2 }]);
  });

  it("times a missed word by the next heard word, else the previous one's start, else the take's end", () => {
    expect(proofView(heard(["one", 1], ["three", 3]), "one two three", 9).words[1]).toEqual({ kind: "missed", heard: "", said: "two", at: 3 });
    expect(proofView(heard(["one", 1], ["two", 2]), "one two three", 9).words[2]).toEqual({ kind: "missed", heard: "", said: "three", at: 2 });
    expect(proofView(heard(), "one", 9).words).toEqual([{ kind: "missed", heard: "", said: "one", at: 9 }]);
  });

  it("reads a Ukrainian line with stress marks: the marks match nothing and stay in the word's range", () => {
    const line = "Приві́т, сві́те! Ґанок";
    const view = proofView(heard("Привіт,", "світ", "ганок"), line, 3);
    expect(kinds(view)).toEqual(["same:Привіт,", "changed:світ", "same:ганок"]);
    expect(view.words[1].said).toBe("світе");
    expect(view.text.map((w) => line.slice(w.from, w.to))).toEqual(["Приві́т", "сві́те", "Ґанок"]);
  });

  it("finds the script words past nested brackets and slashes, without a closing bracket below zero", () => {
    expect(scriptWords("a) b [c (d) e] f/g — «h»").map((w) => w.text)).toEqual(["a", "b", "f", "g", "h"]);
  });

  it("sums the issues up, or says the text matches", () => {
    expect(proofSummary({ missed: 2, extra: 0, changed: 1 })).toBe("2 words missed and 1 changed");
    expect(proofSummary({ missed: 0, extra: 0, changed: 0 })).toBe("the text matches");
  });
});

describe("the heard text", () => {
  it("leaves the sounds out, joins with single blanks and closes up before punctuation", () => {
    const proof = heard(" Hello ", ",", "[music]", "world", "!", "(laughs)", "«Yes", "»", "no", ")", "…");
    expect(heardText(proof.words)).toBe("Hello, world! «Yes» no)…");
  });

  it("is at most 2000 characters", () => {
    const many = heard(...Array.from({ length: 500 }, () => "word"));
    expect(heardText(many.words)).toHaveLength(2000);
  });
});
