import { describe, expect, it } from "vitest";
import { boothScene } from "../../src/booth/booth_scene";
import type { OpenProject } from "../../src/state/project/open_project";

const project = {
  id: "p",
  project: { title: "Winter Garden", short: "WG", kind: "video", created: "" },
  picture: true,
  fps: 25,
  script: {
    lines: [
      { id: "a", text: "First.", window: [0, 25] },
      { id: "b", text: "A longer second line.", short: "Second.", window: [50, 110], note: "HARD:  fast", pron: "сЕкенд", deadline: 108 },
      { id: "c", text: "Third.", window: [120, 140] },
    ],
    roles: [],
    revisions: [],
  },
  state: { lines: { b: { short: true } }, takes: {} },
} as unknown as OpenProject;

const inputs = { project, lineIndex: 1, pictureUrl: "studio://p/picture.mp4?v=1", take: "Take 3", mode: "rec", pass: { ws: 2, len: 2.4, beat: 0.625, pre: 3, beeps: true, leader: false } };

describe("the booth's scene", () => {
  it("shows the lines around the current one, the short version where chosen, the note without its marker", () => {
    expect(boothScene(inputs)).toEqual({
      project: "WG",
      picture: "studio://p/picture.mp4?v=1",
      prev: { id: "a", text: "First." },
      cur: { id: "b", text: "Second.", len: 2.4, deadline: 108, short: true, hasShort: true, note: "fast", hard: true, pron: "сЕкенд" },
      next: { id: "c", text: "Third." },
      take: "Take 3",
      mode: "rec",
      pass: inputs.pass,
    });
  });

  it.each([
    ["no project", { ...inputs, project: null }, null],
    ["idle drops the pass", { ...inputs, mode: "play" }, { mode: "idle", pass: null }],
    ["no current line", { ...inputs, lineIndex: null }, { prev: null, cur: null, next: null }],
    ["the first line has no previous one", { ...inputs, lineIndex: 0 }, { prev: null, next: { id: "b", text: "Second." } }],
  ])("%s", (_, given, expected) => {
    const scene = boothScene(given);
    if (expected === null) expect(scene).toBeNull();
    else expect(scene).toMatchObject(expected);
  });
});
