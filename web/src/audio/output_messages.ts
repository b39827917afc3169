// The native output's channel messages, little-endian: the clock (the output frame heard at
// a host time, with the film second heard then), a tap block of the mixed output (planar
// left then right), the end of a play, and the loss of the device.

export interface OutputClockMessage {
  kind: "clock";
  epoch: number;
  token: number; // 0 with no play
  underflows: number;
  frame: number;
  host: number; // ms on the audio clock
  film: number; // NaN with no play
}

export interface OutputTapMessage {
  kind: "tap";
  epoch: number;
  rate: number;
  f0: number;
  left: Float32Array;
  right: Float32Array;
}

export interface OutputEndedMessage {
  kind: "ended";
  epoch: number;
  token: number;
}

export interface OutputLostMessage {
  kind: "lost";
  epoch: number;
}

export type OutputMessage = OutputClockMessage | OutputTapMessage | OutputEndedMessage | OutputLostMessage;

const tapHeaderBytes = 24;

export function parseOutputMessage(message: ArrayBuffer): OutputMessage {
  const view = new DataView(message);
  const kind = view.getUint32(0, true);
  const epoch = view.getUint32(4, true);
  switch (kind) {
    case 2:
      return { kind: "lost", epoch };
    case 3:
      return {
        kind: "clock",
        epoch,
        token: view.getUint32(8, true),
        underflows: view.getUint32(12, true),
        frame: view.getFloat64(16, true),
        host: view.getFloat64(24, true),
        film: view.getFloat64(32, true),
      };
    case 4: {
      const frames = view.getUint32(12, true);
      return {
        kind: "tap",
        epoch,
        rate: view.getUint32(8, true),
        f0: view.getFloat64(16, true),
        left: new Float32Array(message, tapHeaderBytes, frames),
        right: new Float32Array(message, tapHeaderBytes + 4 * frames, frames),
      };
    }
    case 5:
      return { kind: "ended", epoch, token: view.getUint32(8, true) };
    default:
      throw new Error(`unknown output message ${kind}`);
  }
}
