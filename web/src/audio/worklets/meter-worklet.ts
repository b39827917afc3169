// The "meter" audio worklet: meters the first two channels of its input, or the samples
// or block figures posted to it, and posts a reading every 100 ms.
import { Meter } from "../meter";
import type { MeterMessage } from "../messages";

// Posted samples hold the meter this long, so that they never interleave with the input.
const postedHoldSeconds = 0.5;

class MeterProcessor extends AudioWorkletProcessor {
  private readonly meter = new Meter(sampleRate, (reading) => this.port.postMessage(reading));
  private postedAt = -Infinity;

  constructor() {
    super();
    this.port.onmessage = (event: MessageEvent<MeterMessage>) => {
      const message = event.data;
      if ("reset" in message) {
        this.meter.reset();
        return;
      }
      this.postedAt = currentTime;
      this.meter.setRate(message.rate);
      if ("figures" in message) this.meter.addBlock(message.figures);
      else this.meter.feed(message.right ? [message.pcm, message.right] : [message.pcm]);
    };
  }

  process(inputs: Float32Array[][]): boolean {
    const input = inputs[0] ?? [];
    if (input.length > 0 && currentTime - this.postedAt >= postedHoldSeconds) {
      this.meter.setRate(sampleRate);
      this.meter.feed(input);
    }
    return true;
  }
}

registerProcessor("meter", MeterProcessor);
