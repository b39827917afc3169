import { describe, expect, it } from "vitest";
import { parseOutputMessage } from "../../src/audio/output_messages";
import { clockMessage, endedMessage, tapMessage } from "./output_fake";

describe("native output messages", () => {
  it.each([
    ["clock", clockMessage({ epoch: 4, token: 9, underflows: 2, frame: 96000.5, host: 123456.25, film: 12.5 }), { kind: "clock", epoch: 4, token: 9, underflows: 2, frame: 96000.5, host: 123456.25, film: 12.5 }],
    ["ended", endedMessage(4, 9), { kind: "ended", epoch: 4, token: 9 }],
    ["lost", new Uint32Array([2, 4]).buffer, { kind: "lost", epoch: 4 }],
  ])("reads a %s message", (_, data, expected) => {
    expect(parseOutputMessage(data)).toEqual(expected);
  });

  it("reads a tap block's left and right frames apart", () => {
    const message = parseOutputMessage(tapMessage(4, 48000, 4800, [0.5, -0.25, 1], [0, 0.125, -1]));
    expect(message.kind).toBe("tap");
    if (message.kind !== "tap") return;
    expect([message.rate, message.f0, [...message.left], [...message.right]]).toEqual([48000, 4800, [0.5, -0.25, 1], [0, 0.125, -1]]);
  });

  it("refuses a message of another kind", () => {
    expect(() => parseOutputMessage(new Uint32Array([1, 4, 0, 0]).buffer)).toThrow("unknown output message 1");
  });
});
