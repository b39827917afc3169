// The mix desk of the window: the manifest, the playback, the versions and the voice removal
// of the open project, the view state's own operations (solo, pick, shown lanes, the
// selected point) and the timeline's reports turned into edits. The wiring hands it the
// native parts; the views call it.
import type { OutputLevelsMessage } from "../audio/output_messages";
import type { Snap } from "../bridge/command_records";
import { BedVoices, resetBedVoices, type BedVoicesParts } from "./bed_voices";
import { knotsOfPoints, mixRate } from "./envelope";
import { ManifestRefresh, type ManifestParts } from "./manifest";
import { refreshMasterState, stopMaster } from "./master";
import { laneKnots, mixOf } from "./mix_doc";
import { editClip, editSeparation, restoreVersion, setEnvelope, wireMixEdits, type MixEditParts } from "./mix_edits";
import { MixPlayback, type MixPlayParts } from "./mix_playback";
import type { ClipSettings, Mix } from "./mix_records";
import { mixView, resetMixView } from "./mix_view";
import { MixSnapshots, resetSnapshots, type SnapshotParts } from "./snapshots";

export interface MixDeskParts {
  manifest: Omit<ManifestParts, "project">;
  play: Omit<MixPlayParts, "project" | "refresh">;
  snapshots: Omit<SnapshotParts, "project" | "compareChanged" | "restore">;
  voices: Omit<BedVoicesParts, "project" | "refresh" | "sepOn" | "switchOn">;
  edits: Omit<MixEditParts, "project" | "changed">;
  project(): { id: string; mix: unknown; frames: number; fps: number } | null;
  // The separation state that playback of the other views uses.
  refreshSeparation(): Promise<void>;
  restored(name: string): void;
}

export class MixDesk {
  readonly manifest: ManifestRefresh;
  readonly playback: MixPlayback;
  readonly snapshots: MixSnapshots;
  readonly voices: BedVoices;

  constructor(private readonly parts: MixDeskParts) {
    this.manifest = new ManifestRefresh({ ...parts.manifest, project: () => parts.project() });
    this.playback = new MixPlayback({ ...parts.play, project: () => parts.project(), refresh: () => this.manifest.refresh() });
    this.snapshots = new MixSnapshots({
      ...parts.snapshots,
      project: () => parts.project(),
      compareChanged: () => this.compareChanged(),
      restore: (snap) => this.restore(snap),
    });
    this.voices = new BedVoices({
      ...parts.voices,
      project: () => parts.project(),
      sepOn: () => this.mix()?.bed?.sep?.on === true,
      switchOn: () => editSeparation({ on: true, everywhere: false }),
      refresh: async () => {
        await Promise.all([this.manifest.refresh(), parts.refreshSeparation().catch(() => {})]);
        void this.voices.measure();
      },
    });
    wireMixEdits({ ...parts.edits, project: () => parts.project(), changed: (restart) => this.heardChanged(restart) });
  }

  mix(): Mix | null {
    const project = this.parts.project();
    return project ? mixOf(project) : null;
  }

  // The film's length in samples at the mix rate.
  filmSamples(): number {
    const project = this.parts.project();
    const fromManifest = mixView.manifest?.length ?? 0;
    return project && project.fps > 0 ? Math.max(fromManifest, Math.round((project.frames / project.fps) * mixRate)) : fromManifest;
  }

  // Entering the mix side, and whenever the saved revision or the cue list changes there.
  opened(): void {
    void this.manifest.refresh();
    // The master's status in the overview; a failure shows as no master.
    void refreshMasterState().catch(() => {});
    void this.snapshots.open();
    void this.voices.measure();
  }

  toggle(): Promise<void> {
    if (mixView.playing === "master") {
      stopMaster();
      return Promise.resolve();
    }
    return this.playback.toggle();
  }

  stop(): void {
    if (mixView.playing === "master") stopMaster();
    this.playback.stop();
  }

  // The heard mix changed: the manifest's part restarts a running play (or is built again),
  // the levels follow at once.
  private heardChanged(restart: boolean): void {
    if (!restart) return this.playback.levelsChanged();
    if (mixView.playing === "mix" || this.playback.restarting()) this.playback.restart();
    else void this.manifest.refresh();
  }

  // A compare started or ended: a playing mix plays the other one at once.
  private compareChanged(): void {
    if (mixView.playing === "mix" || this.playback.restarting()) {
      this.playback.stop();
      void this.playback.play();
    } else {
      void this.manifest.refresh();
    }
  }

  toggleSolo(role: string): void {
    mixView.solo = mixView.solo.includes(role) ? mixView.solo.filter((id) => id !== role) : [...mixView.solo, role];
    this.playback.levelsChanged();
  }

  clearSolo(): void {
    mixView.solo = [];
    this.playback.levelsChanged();
  }

  // The same thing again goes back to the overview.
  pick(what: string): void {
    mixView.pick = mixView.pick === what ? "" : what;
  }

  showLane(lane: string, shown: boolean): void {
    mixView.envs = shown ? [...new Set([...mixView.envs, lane])] : mixView.envs.filter((each) => each !== lane);
  }

  // The timeline's points of a lane, stored as knots; the selection goes with an emptied lane
  // or a change of its own lane.
  setPoints(lane: string, points: readonly (readonly [number, number])[]): void {
    const knots = knotsOfPoints(points, this.filmSamples());
    if (knots.length === 0 || mixView.envSel?.lane === lane) mixView.envSel = null;
    setEnvelope(lane, knots);
  }

  selectPoint(lane: string, index: number | null): void {
    mixView.envSel = index === null ? null : { lane, index };
    if (index !== null) mixView.pick = lane;
  }

  deleteSelectedPoint(): void {
    const selected = mixView.envSel;
    const mix = this.mix();
    if (!selected || !mix) return;
    const knots = laneKnots(mix, selected.lane).filter((_, k) => k !== selected.index);
    this.setPoints(selected.lane, knots.map(([at, db]) => [at / mixRate, db]));
  }

  resetLane(lane: string): void {
    this.setPoints(lane, []);
  }

  // A clip's shape from the timeline: its level and its fades, each at most a minute.
  shapeClip(take: string, shape: { db?: number; fadeIn?: number; fadeOut?: number }): void {
    const change: Partial<ClipSettings> = {};
    if (shape.db !== undefined) change.db = shape.db;
    if (shape.fadeIn !== undefined) change.fadeIn = Math.round(Math.min(shape.fadeIn, 60) * mixRate);
    if (shape.fadeOut !== undefined) change.fadeOut = Math.round(Math.min(shape.fadeOut, 60) * mixRate);
    editClip(take, change);
  }

  // Seeking stops what plays; a mix that played (or was about to) plays again from there.
  seek(t: number): void {
    if (mixView.playing === "mix" || this.playback.restarting()) return this.playback.restart(t);
    this.stop();
    this.parts.play.seek(t);
  }

  levels(message: OutputLevelsMessage): void {
    this.playback.levels(message);
  }

  private restore(snap: Snap): void {
    restoreVersion(snap.id, snap.mix as Mix);
    this.parts.restored(snap.name);
    void this.manifest.refresh();
  }

  // Closing the project stops the mix and the master and forgets the desk's state.
  closed(): void {
    this.stop();
    this.manifest.forget();
    this.voices.closed();
    resetMixView();
    resetSnapshots();
    resetBedVoices();
  }
}
