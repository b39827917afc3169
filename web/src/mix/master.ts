// The master of the mix: its state for the chosen export profile, its render (which the
// mix desk's "Build and listen" and the Delivery view's "Measure" and "Listen" share) and
// listening to it. The window's wiring hands it the native parts with `wireMaster`.
import { deliveryProfile, type DeliveryProfileId } from "../model/delivery_profiles";
import { text } from "../texts/text";
import { tellFailure } from "./failure";
import type { MasterReport, MasterState } from "./mix_records";
import { mixLevels } from "./mix_playback";
import { mixView } from "./mix_view";

export interface MasterParts {
  project(): { id: string } | null;
  // The export profile preference, as stored.
  profile(): unknown;
  recording(): boolean;
  flush(id: string): Promise<void>;
  renderMaster(id: string, profile: DeliveryProfileId): Promise<MasterReport>;
  masterState(id: string, profile: DeliveryProfileId): Promise<MasterState>;
  refreshManifest(): Promise<void>;
  clearJob(): void;
  // Stops every other sound of the window (takes, A/B, the mix) before the master plays.
  stopOther(): void;
  // Plays the master's file from the picture position; `ended` runs when it has played out.
  play(id: string, file: string, ended: () => void): Promise<void>;
  stop(): void;
  failed(message: string): void;
  failedText?(make: () => string): void;
  errorText(failure: unknown): string;
  cancelled(failure: unknown): boolean;
  log(message: string): void;
}

let parts: MasterParts | null = null;
let stateSeq = 0;
let playSeq = 0;

export function wireMaster(given: MasterParts): void {
  parts = given;
}

function wired(): MasterParts {
  if (!parts) throw new Error("the master is not wired");
  return parts;
}

export const selectedProfile = (): DeliveryProfileId => deliveryProfile(wired().profile());

// The master is current when it was made from this premaster for the chosen profile.
export function masterCurrent(profile: DeliveryProfileId = selectedProfile()): boolean {
  const { master, premaster } = mixView;
  return master !== null && premaster !== null && master.premaster === premaster && master.profile === profile;
}

// Answers whether the answer was kept: a newer call or a closed project drops it.
export async function refreshMasterState(): Promise<boolean> {
  const p = wired();
  const project = p.project();
  if (!project) return false;
  const seq = ++stateSeq;
  const profile = selectedProfile();
  await p.flush(project.id);
  const answer = await p.masterState(project.id, profile);
  if (p.project() !== project || seq !== stateSeq) return false;
  mixView.state = answer;
  mixView.premaster = answer.premaster;
  if (answer.master) mixView.master = answer.master;
  return true;
}

// Why the master may not be built now ("" when it may).
export function renderRefusal(): string {
  const p = wired();
  if (p.recording()) return "recording";
  if (!p.project()) return "no project";
  if (mixView.rendering) return "rendering";
  return "";
}

// Renders the master for the chosen profile. Answers the report, or null when it failed
// (its message shown) or the project closed meanwhile; the previous report stays on failure.
export async function renderMaster(): Promise<MasterReport | null> {
  const p = wired();
  const project = p.project();
  if (!project || renderRefusal() !== "") return null;
  mixView.rendering = true;
  try {
    await p.flush(project.id);
    const report = await p.renderMaster(project.id, selectedProfile());
    if (p.project() !== project) return null;
    mixView.master = report;
    // The manifest refresh shows its own failure.
    await p.refreshManifest().catch(() => {});
    return report;
  } catch (failure) {
    if (p.project() === project && !p.cancelled(failure)) tellFailure(p, () => text("mixDesk.failedMaster", { reason: p.errorText(failure) }));
    return null;
  } finally {
    mixView.rendering = false;
    p.clearJob();
  }
}

// The Delivery view's "Measure": the render without playing, then the state it leaves.
export async function measureMaster(): Promise<void> {
  const p = wired();
  if (renderRefusal() !== "") return;
  const project = p.project();
  if (!(await renderMaster()) || p.project() !== project) return;
  await refreshMasterState().catch((failure) => p.log(`master state: ${p.errorText(failure)}`));
}

export function stopMaster(): void {
  if (mixView.playing !== "master") return;
  playSeq++;
  mixView.playing = "";
  mixLevels.clear();
  wired().stop();
}

// "Build and listen" and "Listen": a second press while it plays stops it.
export async function listenMaster(): Promise<void> {
  const p = wired();
  if (mixView.playing !== "") {
    if (mixView.playing === "master") stopMaster();
    else p.stopOther();
    return;
  }
  const project = p.project();
  if (!project || renderRefusal() !== "") return;
  const report = await renderMaster();
  if (!report || p.project() !== project) return;
  p.stopOther();
  const seq = ++playSeq;
  mixView.playing = "master";
  try {
    await p.play(project.id, report.file, () => {
      if (seq === playSeq) stopMaster();
    });
  } catch (failure) {
    if (seq !== playSeq) return;
    stopMaster();
    if (!p.cancelled(failure)) tellFailure(p, () => text("mixDesk.failedMasterPlay", { reason: p.errorText(failure) }));
  }
}
