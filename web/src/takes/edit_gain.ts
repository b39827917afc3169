// How loud the edits leave a moment of the take, for drawing its waveform: the product over
// the edits that hold the time; a fade silences what lies before its rise or after its fall.
import type { Edit } from "../bridge/project_records";

export function editGainAt(edits: readonly Edit[], t: number): number {
  let gain = 1;
  for (const edit of edits) {
    const inside = t >= edit.from && t <= edit.to;
    const span = Math.max(edit.to - edit.from, 1e-9);
    switch (edit.op) {
      case "mute":
        if (inside) gain = 0;
        break;
      case "gain":
      case "breath":
        if (inside) gain *= 10 ** (edit.db / 20);
        break;
      case "fadein":
        if (t < edit.from) gain = 0;
        else if (inside) gain *= (t - edit.from) / span;
        break;
      case "fadeout":
        if (t >= edit.to) gain = 0;
        else if (inside) gain *= (edit.to - t) / span;
        break;
      default:
        break;
    }
  }
  return gain;
}
