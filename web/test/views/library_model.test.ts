import { afterEach, describe, expect, it } from "vitest";
import type { LibraryProject } from "../../src/bridge/command_records";
import { setLang } from "../../src/texts/text";
import { downloadSize, lengthSeconds, shownProjects, stillAt } from "../../src/views/library/library_model";

const project = (id: string, title: string, touched: number | undefined, created: string): LibraryProject => ({
  id, title, touched, created, short: null, kind: "video", credit: null, aspect: null, lines: 0, done: 0, picture: false,
});

describe("library list", () => {
  const projects = [
    project("old", "Стара стрічка", 100, "2026-01-01T00:00:00Z"),
    project("never-a", "Never touched A", undefined, "2026-03-01T00:00:00Z"),
    project("new", "Fresh cut", 300, "2026-01-01T00:00:00Z"),
    project("never-b", "Never touched B", undefined, "2026-04-01T00:00:00Z"),
    project("tie", "Same time", 300, "2026-02-01T00:00:00Z"),
  ];
  it("sorts by last change, newest first, ties by creation, untouched last", () => {
    expect(shownProjects(projects, "").map((p) => p.id)).toEqual(["tie", "new", "old", "never-b", "never-a"]);
  });
  it.each([["стара", ["old"]], ["NEVER", ["never-b", "never-a"]], ["ie", ["tie"]], ["zzz", []]])("search %s", (search, ids) => {
    expect(shownProjects(projects, search).map((p) => p.id)).toEqual(ids);
  });
});

describe("project length", () => {
  it.each([["90", 5400], ["5:00", 300], ["1:05", 65], ["0", 0], ["1:75", null], ["1234", null], ["1:5:0", null], ["", null], ["a", null]])(
    "%s",
    (field, seconds) => expect(lengthSeconds(field)).toBe(seconds),
  );
  it.each([[2, 1.5], [60, 18], [600, 30], [undefined, 1.5]])("still of a %s s film at %s s", (seconds, at) => expect(stillAt(seconds)).toBe(at));
});

describe("download size", () => {
  afterEach(() => setLang("en"));
  it.each([
    [null, "en", ""],
    [0, "en", ""],
    [1, "en", "1 MB"],
    [499_999, "en", "1 MB"],
    [14_965_645, "en", "15 MB"],
    [999_999_999, "en", "1000 MB"],
    [1_000_000_000, "en", "1.0 GB"],
    [1_671_227_060, "en", "1.7 GB"],
    [1_671_227_060, "uk", "1,7 ГБ"],
    [14_965_645, "uk", "15 МБ"],
  ])("%s bytes in %s", (bytes, lang, shown) => {
    setLang(lang as "en" | "uk");
    expect(downloadSize(bytes)).toBe(shown);
  });
});
