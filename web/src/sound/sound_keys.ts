// The Sound view's keys: Space plays or stops the comparison, A, B, C and R choose the side,
// Escape stops.
import { setAction } from "../keys/command_table";
import type { Side } from "./ab_compare";
import type { SoundSession } from "./sound_session";

export function registerSoundKeys(sound: SoundSession): void {
  const ready = () => sound.ab.state.ready;
  setAction("fx.ab", { run: () => sound.toggle(), when: ready });
  setAction("fx.stop", { run: () => sound.ab.stop(), when: () => sound.ab.state.playing });
  for (const side of ["A", "B", "C", "R"] as Side[]) {
    setAction(`fx.${side.toLowerCase()}`, { run: () => sound.ab.setSide(side), when: () => ready() && sound.ab.has(side) });
  }
}
