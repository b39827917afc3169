import { describe, expect, it } from "vitest";
import type { TapChunk } from "../../src/audio/messages";
import { Tap } from "../../src/audio/tap";

function quantum(channels: number, first: number, frames = 128): Float32Array[] {
  return Array.from({ length: channels }, (_, c) => Float32Array.from({ length: frames }, (_, t) => c * 100000 + first + t));
}

function recordingTap() {
  const posts: { chunk: TapChunk; transfer: ArrayBuffer[] }[] = [];
  return { tap: new Tap((chunk, transfer) => posts.push({ chunk, transfer })), posts };
}

describe("tap", () => {
  it("posts 1024-frame chunks stamped with their first frame, transferring their arrays", () => {
    const { tap, posts } = recordingTap();
    for (let k = 0; k < 17; k++) tap.process(quantum(2, 5000 + k * 128), undefined, 5000 + k * 128);
    expect(posts.map((p) => p.chunk.f0)).toEqual([5000, 6024]);
    const [first] = posts;
    expect(first.chunk.pcm.map((a) => a.length)).toEqual([1024, 1024]);
    expect([first.chunk.pcm[0][0], first.chunk.pcm[0][1023], first.chunk.pcm[1][1023]]).toEqual([5000, 6023, 106023]);
    expect(first.transfer).toEqual(first.chunk.pcm.map((a) => a.buffer));
    expect(posts[1].chunk.pcm[0]).not.toBe(first.chunk.pcm[0]);
  });

  it("sends a partial chunk as copies when the frames jump, the channels change or the input ends", () => {
    const { tap, posts } = recordingTap();
    tap.process(quantum(1, 0), undefined, 0);
    tap.process(quantum(1, 1000), undefined, 1000); // frames 128..999 never came
    expect(posts.map((p) => [p.chunk.f0, p.chunk.pcm[0].length, p.chunk.pcm[0].buffer.byteLength])).toEqual([[0, 128, 512]]);
    tap.process(quantum(2, 1128), undefined, 1128);
    expect(posts.map((p) => [p.chunk.f0, p.chunk.pcm.length, p.chunk.pcm[0].length])).toEqual([[0, 1, 128], [1000, 1, 128]]);
    tap.process([], undefined, 1256);
    expect(posts.at(-1)!.chunk).toEqual({ f0: 1128, pcm: quantum(2, 1128) });
    tap.process([], undefined, 1384);
    expect(posts).toHaveLength(3);
  });

  it("copies the metered channel to its output, capped at the last channel, and silence without input", () => {
    const { tap } = recordingTap();
    const output = new Float32Array(128);
    tap.meter = 1;
    tap.process(quantum(3, 0), output, 0);
    expect(output).toEqual(quantum(3, 0)[1]);
    tap.meter = 7;
    tap.process(quantum(3, 128), output, 128);
    expect(output).toEqual(quantum(3, 128)[2]);
    tap.process([], output, 256);
    expect(output.every((x) => x === 0)).toBe(true);
  });
});
