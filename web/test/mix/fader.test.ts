import { describe, expect, it } from "vitest";
import { capPx, capTop, dbAtY, draggedDb, faderMarks, HoldMark, keyedDb, markText, meterFill, wheelDb } from "../../src/mix/fader";

describe("the mix fader", () => {
  it("marks its maximum, +6, unity, −6, −12 and its minimum with their signs", () => {
    expect(faderMarks().map(({ db, unity }) => (unity ? "unity" : markText(db)))).toEqual(["+12", "+6", "unity", "−6", "−12", "−30"]);
  });

  it.each([
    { key: "ArrowDown", shift: false, from: 0, to: -0.5 },
    { key: "ArrowUp", shift: false, from: 0, to: 0.5 },
    { key: "ArrowDown", shift: true, from: 0, to: -5 },
    { key: "ArrowUp", shift: true, from: 10, to: 12 },
    { key: "ArrowDown", shift: false, from: -30, to: -30 },
    { key: "Home", shift: false, from: -7.5, to: 0 },
    { key: "a", shift: false, from: 0, to: null },
  ])("$key (shift $shift) from $from gives $to", ({ key, shift, from, to }) => {
    expect(keyedDb(from, key, shift)).toBe(to);
  });

  it("steps by the wheel only when it moved", () => {
    expect(wheelDb(0, -3)).toBe(0.5);
    expect(wheelDb(0, 3)).toBe(-0.5);
    expect(wheelDb(0, 0)).toBeNull();
  });

  it("moves its cap linearly in dB and reads the value under the pointer", () => {
    const track = 42 * 4 + capPx; // 4 px per dB
    expect(capTop(12, track)).toBe(0);
    expect(capTop(-30, track)).toBe(168);
    expect(capTop(0, track)).toBe(48);
    expect(dbAtY(48 + capPx / 2, track)).toBe(0);
    expect(dbAtY(-100, track)).toBe(12);
  });

  it("drags by the track's travel, a tenth with Shift, on the step grid", () => {
    const track = 42 * 4 + capPx;
    expect(draggedDb(0, 8, track, false)).toBe(-2);
    expect(draggedDb(0, 8, track, true)).toBe(0);
    expect(draggedDb(0, 20, track, true)).toBe(-0.5);
    expect(draggedDb(0, -1000, track, false)).toBe(12);
  });

  it("fills its meter from −60 dB", () => {
    expect(meterFill(-60)).toBe(0);
    expect(meterFill(-30)).toBe(0.5);
    expect(meterFill(3)).toBe(1);
    expect(meterFill(-Infinity)).toBe(0);
  });

  it("holds a peak for a second, lets it fall 20 dB a second, hides it at −60 and marks it over above −1", () => {
    const hold = new HoldMark();
    expect(hold.shown(0)).toBeNull();
    hold.feed(-0.5, 0);
    expect(hold.shown(500)).toEqual({ db: -0.5, over: true });
    hold.feed(-20, 600); // lower: the hold stays
    expect(hold.shown(1000)?.db).toBe(-0.5);
    expect(hold.shown(1500)).toEqual({ db: -10.5, over: false });
    hold.feed(-3, 1500); // higher than the fallen mark: it rises at once
    expect(hold.shown(1500)?.db).toBe(-3);
    expect(hold.shown(1500 + 1000 + 3000)).toBeNull();
  });
});
