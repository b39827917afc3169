import { describe, expect, it } from "vitest";
import { setAction } from "../../src/keys/command_table";
import { fuzzyScore } from "../../src/keys/fuzzy";
import { paletteEntries, rankEntries } from "../../src/keys/palette_entries";

describe("fuzzyScore", () => {
  it.each([
    ["an empty query", "", "Play take", 0],
    ["blanks only", "  ", "Play take", 0],
    ["letters out of order", "yalp", "Play take", -1],
    ["a letter missing", "q", "Play take", -1],
    // p: 1 + 3 (word start); l: 1 + 2 (run of 1); a: 1 + 4 (run of 2) … minus 0.09 for the length
    ["a word's start and a run", "pla", "Play take", 12 - 0.09],
    // t starts "take" after skipping 5 characters (counted as 3)
    ["a skip, capped at three", "t", "Play take", 1 + 3 - 0.75 - 0.09],
  ])("%s", (_, query, label, score) => {
    expect(fuzzyScore(query, label)).toBeCloseTo(score, 10);
  });

  it("ranks word starts and runs above scattered letters, and shorter labels first on a tie", () => {
    const labels = ["Play take with picture", "Replay the take", "Play take", "Cycle record"];
    const ranked = labels
      .map((label) => [label, fuzzyScore("play", label)] as const)
      .filter(([, score]) => score >= 0)
      .sort((a, b) => b[1] - a[1])
      .map(([label]) => label);
    expect(ranked).toEqual(["Play take", "Play take with picture", "Replay the take"]);
  });

  it("is case-blind and ignores blanks in the query", () => {
    expect(fuzzyScore("P T", "play take")).toBe(fuzzyScore("pt", "Play Take"));
  });
});

describe("the palette's entries", () => {
  setAction("app.help", { run: () => {} });
  setAction("app.prefs", { run: () => {} });
  setAction("rec.play", { run: () => {}, when: () => false });
  setAction("rec.rate.1", { run: () => {}, when: () => false });
  setAction("rec.film", { run: () => {} });
  setAction("markup.add", { run: () => {} });
  setAction("app.palette", { run: () => {} });
  const where = { studio: true, view: "rec" as const };

  it("are the live commands with an action, without the palette and unavailable family members", () => {
    const ids = paletteEntries(where).map((entry) => entry.command.id);
    expect(ids.sort()).toEqual(["app.help", "app.prefs", "rec.film", "rec.play"]);
  });

  it("without a query: available first, workspace scopes before app, then table order", () => {
    const ids = rankEntries(paletteEntries(where), "").map((entry) => [entry.command.id, entry.available]);
    expect(ids).toEqual([["rec.film", true], ["app.help", true], ["app.prefs", true], ["rec.play", false]]);
  });

  it("with a query: by score, and the group's name counts a point less", () => {
    const ranked = rankEntries(paletteEntries(where), "rec film").map((entry) => entry.command.id);
    expect(ranked).toEqual(["rec.film"]);
    const bySettings = rankEntries(paletteEntries(where), "sett").map((entry) => entry.command.id);
    expect(bySettings[0]).toBe("app.prefs");
  });
});
