import { describe, expect, it } from "vitest";
import { parseCaptureMessage } from "../../src/audio/capture_messages";
import { encodeBlock, encodeLevels, encodeLoss } from "./native_blocks";

describe("native capture messages", () => {
  it("reads a block's header and its planar channels as views into the message", () => {
    const message = encodeBlock({ epoch: 7, rate: 44100, gap: true, f0: 96000, host: 12345.5, pcm: [[0.5, -0.25, 1], [0.125, 0, -1]] });
    const block = parseCaptureMessage(message);
    expect(block).toMatchObject({ kind: "block", epoch: 7, rate: 44100, gap: true, f0: 96000, host: 12345.5 });
    if (block.kind !== "block") throw new Error("not a block");
    expect(block.pcm.map((channel) => [...channel])).toEqual([[0.5, -0.25, 1], [0.125, 0, -1]]);
    expect(block.pcm.map((channel) => [channel.buffer === message, channel.byteOffset])).toEqual([[true, 36], [true, 48]]);
  });

  it("reads the levels of every channel over their frames", () => {
    const figures = [{ weighted: 1234.5, squares: 600.25, peak: 0.5, truePeak: 0.625 }, { weighted: 0, squares: 0, peak: 0, truePeak: 0 }];
    expect(parseCaptureMessage(encodeLevels({ epoch: 9, rate: 44100, frames: 4410, figures }))).toEqual({
      kind: "levels", epoch: 9, rate: 44100, figures: figures.map((f) => ({ frames: 4410, ...f })),
    });
  });

  it.each([
    ["a loss", encodeLoss(3), { kind: "lost", epoch: 3 }],
    ["a block without a gap", encodeBlock({ epoch: 1, f0: 0, pcm: [[0]] }), { kind: "block", gap: false, f0: 0 }],
  ])("reads %s", (_, message, expected) => {
    expect(parseCaptureMessage(message)).toMatchObject(expected);
  });

  it.each([[0], [4], [65536]])("refuses kind %i, naming it", (kind) => {
    expect(() => parseCaptureMessage(encodeLoss(1, kind))).toThrow(`unknown capture message ${kind}`);
  });
});
