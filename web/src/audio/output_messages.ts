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

// The peak of each mixer group (linear, after its gain) over a written stretch.
export interface OutputLevelsMessage {
  kind: "levels";
  epoch: number;
  f0: number;
  peaks: Map<string, number>;
}

export type OutputMessage = OutputClockMessage | OutputTapMessage | OutputEndedMessage | OutputLostMessage | OutputLevelsMessage;

const names = new TextDecoder();

function parseLevels(message: ArrayBuffer, view: DataView, epoch: number): OutputLevelsMessage {
  const peaks = new Map<string, number>();
  let at = 24;
  for (let i = view.getUint32(8, true); i > 0; i--) {
    const length = view.getUint16(at, true);
    const name = names.decode(new Uint8Array(message, at + 2, length));
    peaks.set(name, view.getFloat32(at + 2 + length, true));
    at += 2 + length + 4;
  }
  return { kind: "levels", epoch, f0: view.getFloat64(16, true), peaks };
}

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
    case 6:
      return parseLevels(message, view, epoch);
    default:
      throw new Error(`unknown output message ${kind}`);
  }
}
