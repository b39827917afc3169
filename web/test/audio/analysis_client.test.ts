import { describe, expect, it } from "vitest";
import { AnalysisClient } from "../../src/audio/analysis_client";
import { settle } from "./fakes";

class FakeWorker {
  readonly posted: { message: Record<string, unknown>; transfer: unknown[] }[] = [];
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: (() => void) | null = null;
  terminated = false;
  postMessage(message: Record<string, unknown>, transfer: unknown[]): void {
    this.posted.push({ message, transfer });
  }
  reply(data: unknown): void {
    this.onmessage!({ data });
  }
  terminate(): void {
    this.terminated = true;
  }
}

function rig() {
  const workers: FakeWorker[] = [];
  const client = new AnalysisClient(() => {
    const worker = new FakeWorker();
    workers.push(worker);
    return worker as unknown as Worker;
  });
  return { client, workers };
}

describe("analysis requests", () => {
  it("starts the worker on the first request and numbers requests from 1, sending copies", () => {
    const { client, workers } = rig();
    expect(workers).toHaveLength(0);
    const samples = Float32Array.of(1, 2, 3);
    const guide = Float32Array.of(4, 5);
    void client.analyse(samples, 48000);
    void client.leak(samples, guide, 240);
    void client.spectrogram(samples, 44100);
    expect(workers).toHaveLength(1);
    const [analyse, leak, spectrogram] = workers[0].posted;
    expect(analyse.message).toEqual({ id: 1, pcm: samples, sr: 48000 });
    expect(analyse.message.pcm).not.toBe(samples);
    expect(analyse.transfer).toEqual([(analyse.message.pcm as Float32Array).buffer]);
    expect(leak.message).toEqual({ id: 2, pcm: samples, x: guide, slack: 240 });
    expect(leak.message.x).toBe(guide);
    expect(leak.transfer).toEqual([(leak.message.pcm as Float32Array).buffer, guide.buffer]);
    expect(spectrogram.message).toEqual({ id: 3, pcm: samples, sr: 44100, spec: true });
  });

  it("answers each request with the value of the reply that carries its number", async () => {
    const { client, workers } = rig();
    const first = client.analyse(new Float32Array(4), 48000);
    const second = client.leak(new Float32Array(4), new Float32Array(4), 0);
    const third = client.spectrogram(new Float32Array(4), 48000);
    const [worker] = workers;
    worker.reply({ id: 3, s: { cols: 1 } });
    worker.reply({ id: 2, leak: -Infinity });
    worker.reply({ id: 1, a: { lufs: -23 } });
    expect(await Promise.all([first, second, third])).toEqual([{ lufs: -23 }, -Infinity, { cols: 1 }]);
  });

  it("fails with the reply's error text, or the analysis failure when it is empty", async () => {
    const { client, workers } = rig();
    const first = client.analyse(new Float32Array(4), 48000);
    const second = client.analyse(new Float32Array(4), 48000);
    workers[0].reply({ id: 1, error: "pcm is null" });
    workers[0].reply({ id: 2, error: "" });
    await expect(first).rejects.toThrow("pcm is null");
    await expect(second).rejects.toThrow("the analysis failed");
  });

  it("fails what waits on a worker that breaks, and starts a new one for the next request", async () => {
    const { client, workers } = rig();
    const waiting = client.analyse(new Float32Array(4), 48000);
    workers[0].onerror!();
    await expect(waiting).rejects.toThrow("the analysis failed");
    expect(workers[0].terminated).toBe(true);
    const next = client.analyse(new Float32Array(4), 48000);
    await settle();
    expect(workers).toHaveLength(2);
    workers[1].reply({ id: 2, a: { lufs: -30 } });
    await expect(next).resolves.toEqual({ lufs: -30 });
  });
});
