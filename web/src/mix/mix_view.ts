// The mix view state of the window, shared by the mix desk, its inspector and the Delivery
// view. Solo, compare, the shown lanes and the selection live only here: never saved.
import { reactive } from "vue";
import type { MasterReport, MasterState, Mix, MixManifest } from "./mix_records";

export interface MixCompare {
  id: string;
  name: string;
  mix: Mix;
}

export const mixView = reactive({
  view: "voice" as "voice" | "mix",
  manifest: null as MixManifest | null,
  problem: null as string | null,
  solo: [] as string[],
  pick: "",
  master: null as MasterReport | null,
  premaster: null as string | null,
  state: null as MasterState | null,
  rendering: false,
  playing: "" as "" | "mix" | "master",
  envs: [] as string[],
  envSel: null as { lane: string; index: number } | null,
  compare: null as MixCompare | null,
});

// Closing the project forgets everything the desk knew of it.
export function resetMixView(): void {
  Object.assign(mixView, {
    manifest: null,
    problem: null,
    solo: [],
    pick: "",
    master: null,
    premaster: null,
    state: null,
    rendering: false,
    playing: "",
    envs: [],
    envSel: null,
    compare: null,
  });
}
