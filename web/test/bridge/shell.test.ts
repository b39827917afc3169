import { describe, expect, it, vi } from "vitest";
import { Channel } from "../../src/bridge/ipc.js";
import { onJob } from "../../src/bridge/events";
import { studioUrl } from "../../src/bridge/studio_url";
import { answerIpc, settle } from "../support/ipc";

const push = (...message: unknown[]) => (window as any).__dubdesk.push(...message);

describe("studioUrl", () => {
  it("joins the media base, the project and the encoded path", () => {
    const base = "http://127.0.0.1:41234/0123456789abcdef0123456789abcdef/";
    const cases: { args: [string, string, string?]; base?: string; url: string }[] = [
      { args: ["p-1", "picture.mp4", "2024-05-01T10:00:00Z"], url: `${base}p-1/picture.mp4?v=2024-05-01T10%3A00%3A00Z` },
      { args: ["p-1", "picture.mp4", ""], url: `${base}p-1/picture.mp4` },
      { args: ["p-1", "takes/L 1-t2.wav"], url: `${base}p-1/takes/L%201-t2.wav` },
      { args: ["p/1", "processed/preview/a#b.wav"], url: `${base}p%2F1/processed/preview/a%23b.wav` },
      { args: ["p-1", "clock.mp4"], base: "", url: "" },
    ];
    for (const { args, base: given, url } of cases) {
      expect(given === undefined ? studioUrl(...args) : studioUrl(args[0], args[1], args[2], given)).toBe(url);
    }
  });
});

describe("channels and events", () => {
  it("deliver channel messages, handed over in runs, in sequence order, holding early ones back", () => {
    const seen: number[] = [];
    const channel = new Channel();
    channel.onmessage = (message: ArrayBuffer) => seen.push(new Uint8Array(message)[0]);
    const b64 = (byte: number) => btoa(String.fromCharCode(byte));
    const run = (seq: number, n: number) => Array.from({ length: n }, (_, i) => b64((seq + i) * 10));
    for (const [seq, n] of [[2, 1], [0, 1], [3, 1], [1, 1], [5, 1], [4, 1], [9, 3], [6, 3]]) push("channel", channel.id, seq, run(seq, n));
    push("channel", channel.id + 1000, 0, run(0, 1));
    expect(seen).toEqual([0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110]);
    expect(JSON.stringify({ blocks: channel })).toBe(`{"blocks":{"__channel__":${channel.id}}}`);
  });

  it("hand event payloads to subscribers until the subscription ends", async () => {
    const calls = answerIpc();
    const handler = vi.fn();
    const end = onJob(handler);
    await settle();
    const job = { project: "p", kind: "import", stage: "copy", done: 0.5 };
    push("event", "job", job);
    end();
    await settle();
    push("event", "job", job);
    expect(handler.mock.calls).toEqual([[job]]);
    expect(calls.map((c) => [c.name, c.json])).toEqual([
      ["shell:event:listen", { event: "job" }],
      ["shell:event:unlisten", { event: "job" }],
    ]);
  });
});
