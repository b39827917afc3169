// The comp draft's phrases: added over others, moved and trimmed within their neighbours.
import { describe, expect, it } from "vitest";
import { addPhrase, compRecipe, dropPhrase, movePhrase, type Phrase } from "../../src/proof/comp_draft";

const round = (phrases: Phrase[] | null) => phrases?.map((p) => ({ ...p, from: +p.from.toFixed(6), to: +p.to.toFixed(6), at: +p.at.toFixed(6) })) ?? null;

describe("adding a phrase", () => {
  it("takes the part of the take inside the range, and nothing under 0.05 s", () => {
    expect(addPhrase([], "A-t1.wav", 10, 3, 9, 11)).toEqual([{ take: "A-t1.wav", from: 0, to: 1, at: 10 }]);
    expect(addPhrase([], "A-t1.wav", 10, 3, 12.5, 20)).toEqual([{ take: "A-t1.wav", from: 2.5, to: 3, at: 12.5 }]);
    expect(addPhrase([], "A-t1.wav", 10, 3, 12.97, 20)).toBeNull();
  });

  it("over the middle of another splits it into the parts before and after, each at its own take offsets", () => {
    const one = addPhrase([], "A-t1.wav", 10, 4, 10, 14)!;
    expect(round(addPhrase(one, "A-t2.wav", 10.5, 4, 11, 12))).toEqual([
      { take: "A-t1.wav", from: 0, to: 1, at: 10 },
      { take: "A-t2.wav", from: 0.5, to: 1.5, at: 11 },
      { take: "A-t1.wav", from: 2, to: 4, at: 12 },
    ]);
  });

  it("drops what is left of a covered phrase when it is under 0.05 s", () => {
    const one = addPhrase([], "A-t1.wav", 10, 4, 10, 11)!;
    expect(round(addPhrase(one, "A-t2.wav", 10, 4, 10.03, 11.5))).toEqual([{ take: "A-t2.wav", from: 0.03, to: 1.5, at: 10.03 }]);
  });
});

describe("moving a phrase", () => {
  // [1, 2) of take 1, [3, 4) of take 2 at 3 s (its seconds 1…2 of a 3 s take), [6, 7) of take 3.
  const three: Phrase[] = [
    { take: "t1", from: 0, to: 1, at: 1 },
    { take: "t2", from: 1, to: 2, at: 3 },
    { take: "t3", from: 0, to: 1, at: 6 },
  ];
  it.each([
    ["body", 3.5, 0, { from: 1, to: 2, at: 3.5 }],
    ["body", 1.2, 0, { from: 1, to: 2, at: 2 }], // stops at the previous end
    ["body", 5.8, 0, { from: 1, to: 2, at: 5 }], // stops its length before the next start
    ["a", 2.5, 0, { from: 0.5, to: 2, at: 2.5 }],
    ["a", 0, 0, { from: 0, to: 2, at: 2 }], // the take's start bounds it before the neighbour
    ["b", 0, 4.5, { from: 1, to: 2.5, at: 3 }],
    ["b", 0, 9, { from: 1, to: 3, at: 3 }], // the take's end
    ["b", 0, 3.02, { from: 1, to: 2, at: 3 }], // under 0.05 s: unchanged
  ] as const)("%s to %f…%f gives %j", (part, t0, t1, expected) => {
    const moved = movePhrase(three, 1, t0, t1, part, 3);
    expect(round(moved)![1]).toEqual({ take: "t2", ...expected });
    expect(moved[0]).toEqual(three[0]);
    expect(moved[2]).toEqual(three[2]);
  });

  it("ignores a body move that cannot fit between its neighbours", () => {
    const tight: Phrase[] = [{ take: "t1", from: 0, to: 1, at: 0 }, { take: "t2", from: 0, to: 2, at: 1 }, { take: "t3", from: 0, to: 1, at: 2.5 }];
    expect(movePhrase(tight, 1, 1.2, 0, "body", 3)).toEqual(tight);
  });

  it("drops one and builds the recipe from the first phrase's start", () => {
    expect(dropPhrase(three, 0).map((p) => p.take)).toEqual(["t2", "t3"]);
    expect(compRecipe(three)).toEqual({
      origin: 1,
      recipe: [
        { take: "t1", from: 0, to: 1, at: 0, fade: 0.012 },
        { take: "t2", from: 1, to: 2, at: 2, fade: 0.012 },
        { take: "t3", from: 0, to: 1, at: 5, fade: 0.012 },
      ],
    });
  });
});
