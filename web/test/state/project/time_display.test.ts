import { describe, expect, it } from "vitest";
import { formatFilmTime, parseTypedTime, type TimeContext } from "../../../src/state/project/time_display";
import { clockOf } from "../../../src/state/project/timecode";

const at = (fps: number, timecode: string, display: "tc" | "seconds" = "tc", frames = 1500): TimeContext => ({
  clock: clockOf(timecode, fps),
  fps,
  frames,
  display,
});
const df = 30000 / 1001;

describe("film times shown", () => {
  it.each([
    ["a timecode from the origin", at(25, "01:00:00:00"), 10.5, {}, "01:00:10:12"],
    ["short: the film reaches an hour of labels", at(25, "01:00:00:00"), 10.5, { short: true }, "01:00:10:12"],
    ["short: a film under an hour drops the hours", at(25, "00:00:00:00"), 10.5, { short: true }, "00:10:12"],
    ["without frames on the ruler", at(25, "00:00:00:00"), 10.5, { short: true, fractions: false }, "00:10"],
    ["drop frame: frame 1800 skips two labels", at(df, "00:00:00;00"), 1800 / df, {}, "00:01:00;02"],
    ["a negative time with origin 0", at(25, "00:00:00:00"), -1, {}, "\u221200:00:01:00"],
    ["labels wrap every 24 hours", at(25, "23:59:59:00"), 2, {}, "00:00:01:00"],
    ["a frame floor with the small tolerance", at(25, "00:00:00:00"), 0.04 * 3 - 1e-9, {}, "00:00:00:03"],
    ["seconds with milliseconds", at(25, "01:00:00:00", "seconds"), 75.25, {}, "00:01:15.250"],
    ["seconds, short", at(25, "01:00:00:00", "seconds"), 75.25, { short: true }, "01:15.250"],
    ["seconds, negative", at(25, "00:00:00:00", "seconds"), -0.5, {}, "\u221200:00:00.500"],
    ["seconds of a film over an hour keep the hours", at(25, "00:00:00:00", "seconds", 25 * 4000), 75.25, { short: true }, "00:01:15.250"],
  ])("%s", (_name, context, seconds, format, shown) => {
    expect(formatFilmTime(seconds, context, format)).toBe(shown);
  });
});

describe("typed times", () => {
  it.each([
    // text, current value (s), context, seconds or null
    ["+3 frames from the current value", "+3", 10, at(25, "01:00:00:00"), 10.12],
    ["a true minus sign", "\u22122", 10, at(25, "01:00:00:00"), 9.92],
    ["an en dash", "\u201325", 10, at(25, "01:00:00:00"), 9],
    ["seconds with a point", "12.5", 0, at(25, "01:00:00:00"), 12.5],
    ["seconds with a comma", "12,5", 0, at(25, "01:00:00:00"), 12.5],
    ["a timecode relative to the origin", "01:00:12:05", 0, at(25, "01:00:00:00"), 12.2],
    ["three timecode fields: minutes, seconds, frames", "00:12:05", 0, at(25, "00:00:00:00"), 12.2],
    ["a timecode past midnight of the origin's day", "00:00:10:00", 0, at(25, "23:59:50:00"), 20],
    ["frames at the nominal rate are no timecode: read as seconds", "00:12:25", 0, at(25, "00:00:00:00"), 745],
    ["drop frame: a skipped label falls back to seconds", "00:01:00;00", 0, at(df, "00:00:00;00"), null],
    ["drop frame: an existing label", "00:01:00;02", 0, at(df, "00:00:00;00"), 1800 / df],
    ["non-drop at 29.97 counts every label", "00:01:00:00", 0, at(df, "00:00:00:00"), 1800 / df],
    ["the seconds form in seconds display", "1:02:03.5", 0, at(25, "01:00:00:00", "seconds"), 3723.5],
    ["minutes and seconds", "12:05", 0, at(25, "01:00:00:00", "seconds"), 725],
    ["seconds above 59 are refused", "12:75", 0, at(25, "01:00:00:00", "seconds"), null],
    ["words are refused", "soon", 0, at(25, "01:00:00:00"), null],
    ["empty is refused", "  ", 0, at(25, "01:00:00:00"), null],
  ])("%s", (_name, typed, current, context, seconds) => {
    const read = parseTypedTime(typed, current, context);
    if (seconds === null) expect(read).toBeNull();
    else expect(read).toBeCloseTo(seconds, 9);
  });
});
