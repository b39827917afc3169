// The master as the Delivery view uses it: the mix desk's master state, its render and its
// playback, handed in by the composition root.
import type { MasterReport, MasterState } from "../bridge/command_records";

export interface MasterSide {
  // The last `master_state` answer for the export profile, and the last master report.
  state(): MasterState | null;
  master(): MasterReport | null;
  // A master exists, was made from the current premaster and for the selected profile.
  current(): boolean;
  rendering(): boolean;
  playing(): boolean;
  // Asks `master_state` again; rejects with the failure, answers null when a newer call or a
  // closed project made the answer not count.
  refresh(): Promise<MasterState | null>;
  // Renders the master without playing it, then refreshes the state.
  measure(): Promise<void>;
  // Renders and plays the master, or stops it when it plays.
  listen(): Promise<void>;
}
