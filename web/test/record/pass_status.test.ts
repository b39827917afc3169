import { describe, expect, it } from "vitest";
import { idleText, liveText, type IdleView, type LiveView } from "../../src/record/pass_status";

const single: LiveView = {
  keep: true, capturing: true, free: false, ws: 10, len: 2, beat: 0.625, useBeeps: true, punch: -Infinity,
  covers: [], run: false, punchAllowed: true, punchBack: 2, native: false,
};
const covers = [
  { id: "L1", ix: 0, ws: 10, we: 11 },
  { id: "L2", ix: 2, ws: 12.5, we: 13.5 },
];
const run: LiveView = { ...single, covers, run: true };
const flat = (view: LiveView, t: number | null, options: { stallMs?: number; peak?: number; live?: number } = {}) => {
  const live = liveText(view, t, options.stallMs ?? 0, options.peak ?? 0.2, options.live ?? 0);
  return [live.kind, live.parts.map((part) => part.text).join("")];
};

describe("the live status of a pass", () => {
  it.each([
    ["starting", single, null, {}, ["rec", "REC · the picture is starting…"]],
    ["stalled on the picture's clock", single, 9, { stallMs: 1260 }, ["err", "The picture stopped 1.3 s ago · the take's position may drift"]],
    ["stalled on the sound's clock", { ...single, native: true }, 10.44, { stallMs: 2040 }, ["err", "The picture stopped 2.0 s ago · the take goes on, placed by the sound · SPEAK · 0.4 of 2.0 s · Space save · Backspace back 2 s"]],
    ["first beep", single, 8.2, {}, ["rec", "REC · beep 1 of 3, speak on the fourth · Esc cancel · Backspace back 2 s"]],
    ["third beep", single, 9.5, {}, ["rec", "REC · beep 3 of 3, speak on the fourth · Esc cancel · Backspace back 2 s"]],
    ["before the beeps", single, 7, {}, ["rec", "REC · the scene leads into the line · Esc cancel · Backspace back 2 s"]],
    ["no beeps", { ...single, useBeeps: false }, 9.5, {}, ["rec", "REC · the scene leads into the line · Esc cancel · Backspace back 2 s"]],
    ["speaking", single, 10.44, {}, ["rec", "SPEAK · 0.4 of 2.0 s · Space save · Backspace back 2 s"]],
    ["past the window", single, 12.5, {}, ["rec", "REC · the window has passed · Space save · Backspace back 2 s"]],
    ["the 64th pass", { ...single, punchAllowed: false }, 10.5, {}, ["rec", "SPEAK · 0.5 of 2.0 s · Space save · no punch-ins left"]],
    ["overload", single, 10.5, { peak: 0.95 }, ["rec", "SPEAK · 0.5 of 2.0 s · Space save · Backspace back 2 s · overload, lower the gain"]],
    ["quiet early", single, 11.4, { peak: 0.001 }, ["rec", "SPEAK · 1.4 of 2.0 s · Space save · Backspace back 2 s"]],
    ["no voice", single, 11.6, { peak: 0.001 }, ["rec", "SPEAK · 1.6 of 2.0 s · Space save · Backspace back 2 s · no voice heard, check the microphone"]],
    ["rehearsal", { ...single, keep: false }, 10.5, { peak: 0.001 }, ["rec", "SPEAK · 0.5 of 2.0 s · Space stop"]],
    ["rehearsal past", { ...single, keep: false }, 13, {}, ["rec", "REHEARSAL · the window has passed · Space stop"]],
    ["before the punch point", { ...single, punch: 10.5 }, 9, {}, ["rec", "PUNCH-IN · the take plays up to the point, you speak in 1.0 s · Esc cancel · Backspace back 2 s"]],
    ["run: first line", run, 10.5, {}, ["rec", "SPEAK L1, 1 of 2 · 0.5 of 1.0 s · Space save · punch-in works when recording a single line"]],
    ["run: next line", run, 12, { live: 1 }, ["rec", "REC · L2 next, 2 of 2, in 0.5 s · Space save · punch-in works when recording a single line"]],
    ["run: rehearsal", { ...run, keep: false }, 12.7, { live: 1 }, ["rec", "SPEAK L2, 2 of 2 · 0.2 of 1.0 s · Space stop"]],
    ["free: count-in", { ...single, free: true }, 9.5, {}, ["rec", "REC · beep 3 of 3, speak on the fourth · Esc cancel"]],
    ["free: recording", { ...single, free: true }, 13.25, {}, ["rec", "FREE TAKE · 3.3 s · Space save · Esc cancel"]],
    ["free: no voice after 4 s", { ...single, free: true }, 14.5, { peak: 0.001 }, ["rec", "FREE TAKE · 4.5 s · Space save · Esc cancel · no voice heard, check the microphone"]],
    ["without capture: no level warning", { ...single, capturing: false }, 12, { peak: 0 }, ["rec", "SPEAK · 2.0 of 2.0 s · Space save"]],
  ] as const)("%s", (_, view, t, options, expected) => {
    expect(flat(view, t, options)).toEqual(expected);
  });
});

const idle: IdleView = {
  hasLine: true, recMode: "record", cycle: false, hasTakes: false, micOn: true, selectionExtended: false,
  freePre: 0, pre: 3, keepRolling: false, runLines: 1, others: 0,
};

describe("the idle status of the Record view", () => {
  it.each([
    ["ready", idle, "Ready: take. Space to start, 3.0 s before the line."],
    ["cycle", { ...idle, cycle: true }, "Ready: cycle recording. Space to start, 3.0 s before the line."],
    ["rehearsal", { ...idle, recMode: "rehearse" }, "Ready: rehearsal. Space to start, 3.0 s before the line."],
    ["a run", { ...idle, runLines: 3 }, "Ready: take of 3 lines in a row. Space to start, 3.0 s before the first."],
    ["a run with others", { ...idle, runLines: 2, others: 1 }, "Ready: take of 2 lines in a row, the lines of other roles (1) play along. Space to start."],
    ["keep rolling", { ...idle, keepRolling: true }, "Ready: take, keep rolling to the end of the film. Space to start, Space again to save."],
    ["microphone off", { ...idle, micOn: false }, "The microphone isn't on yet. Space turns it on and starts recording."],
    ["no lines", { ...idle, hasLine: false }, "No lines yet. Space records a free take at the current frame."],
    ["no lines in review", { ...idle, hasLine: false, recMode: "review" }, "No lines to record. Add them in Spotting, or switch to a free take."],
    ["review without takes", { ...idle, recMode: "review" }, "This line has no takes yet. Switch to recording mode to record one."],
    ["free", { ...idle, recMode: "free" }, "Ready: free take. Space starts recording at the current frame."],
    ["free with count-in", { ...idle, recMode: "free", freePre: 2.275 }, "Ready: free take. Space to start, 2.3 s of count-in."],
    ["free over a selection", { ...idle, recMode: "free", selectionExtended: true }, "Free take over the selected lines: Space to start."],
  ] as const)("%s", (_, view, expected) => {
    expect(idleText(view).parts.map((part) => part.text).join("")).toBe(expected);
  });
});
