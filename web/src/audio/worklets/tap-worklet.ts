// The "tap" audio worklet: posts the input in timed chunks and passes the metered channel on.
import type { TapMessage } from "../messages";
import { Tap } from "../tap";

class TapProcessor extends AudioWorkletProcessor {
  private readonly tap = new Tap((chunk, transfer) => this.port.postMessage(chunk, transfer));

  constructor() {
    super();
    this.port.onmessage = (event: MessageEvent<TapMessage>) => {
      this.tap.meter = event.data.meter;
    };
  }

  process(inputs: Float32Array[][], outputs: Float32Array[][]): boolean {
    this.tap.process(inputs[0] ?? [], outputs[0]?.[0], currentFrame);
    return true;
  }
}

registerProcessor("tap", TapProcessor);
