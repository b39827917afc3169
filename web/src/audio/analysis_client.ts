// Requests to the analysis worker, made on the first request; each waits for the reply
// that carries its number.
import { engineFailure } from "./failures";
import type { AnalysisReply, Spectrogram, TakeAnalysis } from "./messages";

interface Pending {
  resolve: (value: unknown) => void;
  reject: (failure: Error) => void;
}

export class AnalysisClient {
  private worker: Worker | null = null;
  private next = 1;
  private readonly pending = new Map<number, Pending>();

  constructor(private readonly createWorker: () => Worker) {}

  analyse(samples: Float32Array, rate: number): Promise<TakeAnalysis> {
    const pcm = samples.slice();
    return this.request({ pcm, sr: rate }, [pcm.buffer]) as Promise<TakeAnalysis>;
  }

  // The guide array passes to the worker.
  leak(samples: Float32Array, guide: Float32Array, slack: number): Promise<number> {
    const pcm = samples.slice();
    return this.request({ pcm, x: guide, slack }, [pcm.buffer, guide.buffer as ArrayBuffer]) as Promise<number>;
  }

  spectrogram(samples: Float32Array, rate: number): Promise<Spectrogram> {
    const pcm = samples.slice();
    return this.request({ pcm, sr: rate, spec: true }, [pcm.buffer]) as Promise<Spectrogram>;
  }

  private request(body: Record<string, unknown>, transfer: ArrayBuffer[]): Promise<unknown> {
    const worker = this.start();
    const id = this.next++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      worker.postMessage({ id, ...body }, transfer);
    });
  }

  private start(): Worker {
    if (this.worker) return this.worker;
    const worker = this.createWorker();
    worker.onmessage = (event: MessageEvent<AnalysisReply>) => this.answer(event.data);
    // A worker that fails to load or dies answers nothing: fail what waits for it and
    // start a new one for the next request.
    worker.onerror = () => {
      worker.terminate();
      if (this.worker === worker) this.worker = null;
      const waiting = [...this.pending.values()];
      this.pending.clear();
      for (const { reject } of waiting) reject(engineFailure("analysis"));
    };
    this.worker = worker;
    return worker;
  }

  private answer(reply: AnalysisReply): void {
    const pending = this.pending.get(reply.id);
    if (!pending) return;
    this.pending.delete(reply.id);
    if ("error" in reply) pending.reject(reply.error ? new Error(reply.error) : engineFailure("analysis"));
    else pending.resolve("a" in reply ? reply.a : "leak" in reply ? reply.leak : reply.s);
  }
}
