// The A/B sides on the native output: one play with a clip per side from the take's start,
// every side but the chosen one at silence, so that a switch is a gain edit and the sides
// never drift apart. A side at another rate than the output's is left out (the mixer plays
// files at its own rate only).
import type { NativeOutput } from "../audio/native_output";
import type { AbOutput, Side } from "./ab_compare";

export interface AbOutputParts {
  output: NativeOutput;
  project(): string | null;
  silenced(): string;
  now(): number;
}

const clipKey = (side: Side) => `ab-${side}`;

export function nativeAbOutput(parts: AbOutputParts): AbOutput {
  const { output } = parts;
  let token = 0;
  let run = 0;
  return {
    async start(voices, from, until) {
      const mine = ++run;
      const opened = await output.ensureOpen();
      const silenced = parts.silenced();
      if (silenced) throw new Error(silenced);
      const clips = voices
        .filter((voice) => voice.rate === opened.rate)
        .map((voice) => ({ key: clipKey(voice.side), at: 0, sound: { file: voice.path }, gainDb: voice.gainDb }));
      const started = await output.play({ id: parts.project(), from, until, clips, beeps: [], volume: 0, mute: true });
      if (mine !== run) return output.stop(started);
      token = started;
    },
    gains(gains) {
      if (token === 0) return;
      const edit = Object.fromEntries(Object.entries(gains).map(([side, db]) => [clipKey(side as Side), db]));
      void output.edit(token, { id: parts.project(), gains: edit }).catch(() => {});
    },
    stop() {
      run++;
      if (token !== 0) output.stop(token);
      token = 0;
    },
    position() {
      if (token === 0 || output.playing() !== token) return (token = 0), null;
      return output.filmAt(parts.now());
    },
  };
}
