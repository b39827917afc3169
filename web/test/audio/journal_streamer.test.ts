import { describe, expect, it } from "vitest";
import type { Chunk } from "../../src/audio/capture_buffer";
import { JournalStreamer, type JournalSink } from "../../src/audio/journal_streamer";

const rate = 1000;  // 40-frame blocks stand for 40 ms ones
const block = 40;
const settle = async () => {
  for (let k = 0; k < 10; k++) await Promise.resolve();
};

interface Sent {
  seq: number;
  at: number;
  length: number;
  first: number;
  heard: number;  // frames captured when the send started
  zeros: number;
}

// A capture of 40-frame chunks whose samples are their frame numbers, from frame `first`.
function rig(answer: (sent: Sent) => boolean, first = 500) {
  const chunks: Chunk[] = [];
  const sent: Sent[] = [];
  const failures: unknown[] = [];
  const sink: JournalSink = {
    send: async (seq, at, samples) => {
      const entry = { seq, at, length: samples.length, first: samples[0], heard: chunks.length * block, zeros: samples.filter((x) => x === 0).length };
      sent.push(entry);
      if (!answer(entry)) throw new Error(`refused ${seq}`);
    },
    failed: (error) => failures.push(error),
  };
  const streamer = new JournalStreamer(chunks, rate, sink);
  let f0 = first;
  const capture = async (frames: number, skip = 0) => {
    for (let done = 0; done < frames; done += block) {
      f0 += skip;
      skip = 0;
      chunks.push({ f0, buf: Float32Array.from({ length: block }, (_, k) => f0 + k) });
      f0 += block;
      streamer.onBlock();
      await settle();
    }
  };
  return { streamer, sent, failures, capture, chunks };
}

describe("journal streamer", () => {
  it("sends about once a second, counting frames from the capture's start", async () => {
    const { sent, capture } = rig(() => true);
    await capture(3200);
    expect(sent.map(({ seq, at, length, first, heard }) => [seq, at, length, first, heard])).toEqual([
      [0, 0, 1000, 500, 1000],
      [1, 1000, 1000, 1500, 2000],
      [2, 2000, 1000, 2500, 3000],
    ]);
  });

  it("retries after 1, 2, 4, 8, 16, 30, 30 s of audio and reports only the first failure", async () => {
    const { sent, failures, capture } = rig(() => false);
    await capture(100000);
    const starts = sent.map((s) => s.heard);
    expect(starts.slice(1).map((heard, k) => (heard - starts[k]) / rate)).toEqual([1, 2, 4, 8, 16, 30, 30]);
    expect(failures).toEqual([new Error("refused 0")]);
    // Every try sends what there is of the first 8 s under the same sequence number.
    expect(sent.map((s) => [s.seq, s.at, s.length])).toEqual(sent.map((s) => [0, 0, Math.min(s.heard, 8000)]));
  });

  it("goes back to once a second after a success", async () => {
    let refusals = 2;
    const { sent, capture } = rig(() => refusals-- <= 0);
    await capture(6000);
    expect(sent.map((s) => [s.seq, s.heard])).toEqual([[0, 1000], [0, 2000], [0, 4000], [1, 5000], [2, 6000]]);
  });

  it("finishes by sending the rest in pieces of at most 8 s, zeros where frames were lost", async () => {
    let open = false;
    const { streamer, sent, capture, chunks } = rig(() => open);
    await capture(1000);  // the first send fails, and its retries too
    await capture(40, 60);  // 60 lost frames
    await capture(17000);
    const tries = sent.length;
    open = true;
    expect(await streamer.finish()).toBe(true);
    const total = chunks.at(-1)!.f0 + block - chunks[0].f0;
    expect(total).toBe(18100);
    expect(sent.slice(tries).map((s) => [s.seq, s.at, s.length, s.zeros])).toEqual([
      [0, 0, 7980, 60], [1, 7980, 8000, 0], [2, 15980, total - 15980, 0],
    ]);
  });

  it("finishing stops when a send makes no progress", async () => {
    const { streamer, capture, sent } = rig(() => false);
    await capture(400);
    expect(await streamer.finish()).toBe(false);
    expect(sent).toHaveLength(1);
    expect(await rig(() => true).streamer.finish()).toBe(true);
  });
});
