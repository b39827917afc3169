import { mount } from "@vue/test-utils";
import { describe, expect, it } from "vitest";
import { tip } from "../../src/directives/tip";
import ProofLine from "../../src/monitor/ProofLine.vue";
import { applyCueVisual, cueVisual, type PassTiming, type ScreenElements } from "../../src/monitor/cue_visual";
import { fitFactor } from "../../src/monitor/prompter_fit";
import { proofPieces, stressRuns } from "../../src/monitor/text_runs";

const pass: PassTiming = { ws: 10, len: 2, beat: 0.625, pre: 3, beeps: true, leader: false };

describe("cue visuals", () => {
  it.each([
    ["1.5 s before: beat 3, the streamer a fifth across", pass, 8.5, false, { count: "3", streamer: 0.2, leadNum: "3", streamEnd: null, win: null, flash: 0 }],
    ["0.1 s before: beat 1", pass, 9.9, false, { count: "1", leadNum: "1" }],
    ["at the window start: the flash, the end streamer from the left, the bar empty", pass, 10, false, { count: null, streamer: null, streamEnd: 0, win: 0, flash: 1, inWin: true }],
    ["exactly three beats before: the streamer at its left edge", pass, 10 - 1.875, false, { streamer: 0 }],
    ["more than three beats before: no digit, a dot on the dial", pass, 7, false, { count: null, streamer: null, leadNum: "•", sweep: 0 }],
    ["without beeps the streamer still runs", { ...pass, beeps: false }, 9, false, { count: null, streamer: 0.875 / 1.875 }],
    ["a leader before the film, paused: the dial instead of the digit", { ...pass, ws: 3, leader: true }, -0.5, true, { lead: true, count: null, leadNum: "•" }],
    ["a leader while the picture runs shows no dial", { ...pass, ws: 1, leader: true }, -0.5, false, { lead: false }],
    ["after the window: the bar full and late", pass, 12.5, false, { win: 1, late: true, inWin: false, streamEnd: null }],
    ["at the window's end: still inside", pass, 12, false, { win: 1, late: false, inWin: true }],
  ])("%s", (_, timing, t, paused, expected) => {
    const visual = cueVisual(timing, t, paused);
    for (const [key, value] of Object.entries(expected)) {
      if (typeof value === "number") expect(visual[key as keyof typeof visual], key).toBeCloseTo(value, 9);
      else expect(visual[key as keyof typeof visual], key).toBe(value);
    }
  });

  it("writes the visual onto the elements and clears every cue with none", () => {
    const make = () => document.createElement("div");
    const els = Object.fromEntries(["screenRec", "leader", "leaderNum", "streamer", "streamEnd", "flash", "count", "takeNum", "winbar"].map((k) => [k, make()])) as unknown as ScreenElements;
    els.winbar.append(make());
    applyCueVisual(els, cueVisual(pass, 8.5, false));
    expect([els.count.className, els.count.textContent, els.streamer.style.opacity, els.streamer.style.transform]).toEqual(["on", "3", "1", "translateX(20cqw)"]);
    expect(els.streamEnd.style.opacity).toBe("0");
    applyCueVisual(els, cueVisual(pass, 13, false));
    expect([els.winbar.className, (els.winbar.firstElementChild as HTMLElement).style.transform]).toEqual(["on late", "scaleX(1)"]);
    applyCueVisual(els, null);
    expect([els.count.className, els.winbar.className, els.flash.style.opacity, (els.winbar.firstElementChild as HTMLElement).style.transform]).toEqual(["", "", "0", "scaleX(0)"]);
  });
});

describe("the prompter's text", () => {
  it.each([
    [(f: number) => f <= 1, 1],
    [(f: number) => f <= 0.7, 0.7],
    [(f: number) => f <= 0.5, 0.49375],
    [() => false, 0.4],
  ])("fits by halving, never below 0.4 (%#)", (fits, factor) => expect(fitFactor(fits)).toBeCloseTo(factor, 9));

  it("shows a stressed vowel alone and never the accent", () => {
    expect(stressRuns("Моло\u0301ко")).toEqual([
      { kind: "plain", text: "Мол" },
      { kind: "stress", text: "о" },
      { kind: "plain", text: "ко" },
    ]);
    expect(stressRuns("plain")).toEqual([{ kind: "plain", text: "plain" }]);
  });

  it("puts extra words heard after the last word at the end, after a blank", () => {
    const view = {
      text: [
        { from: 0, to: 5, kind: "same" as const, at: 0.2 },
        { from: 6, to: 11, kind: "changed" as const, at: 0.6, heard: "wirld" },
      ],
      extras: [
        { after: 0, heard: "big", at: 0.4 },
        { after: 1, heard: "again", at: 1.1 },
      ],
    };
    expect(proofPieces("Hello world!", view)).toEqual([
      { kind: "word", word: "same", text: "Hello", at: 0.2, heard: undefined },
      { kind: "text", text: " " },
      { kind: "extra", text: "big", at: 0.4 },
      { kind: "word", word: "changed", text: "world", at: 0.6, heard: "wirld" },
      { kind: "text", text: "!" },
      { kind: "text", text: " " },
      { kind: "extra", text: "again", at: 1.1 },
    ]);
    const wrapper = mount(ProofLine, { props: { text: "Hello world!", view }, global: { directives: { tip } } });
    expect(wrapper.text()).toBe("Hello bigworld! again");
    wrapper.findAll("button")[3].trigger("click");
    expect(wrapper.emitted("seek")).toEqual([[1.1]]);
  });
});
