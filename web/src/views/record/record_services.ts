// What the Record view asks of the playback and the recording: one object, so that the
// view's tests can hand it fakes; the studio uses the real operations.
import { inject, type InjectionKey } from "vue";
import type { SpeechSpan } from "../../audio/messages";
import { switchWorkspace } from "../../main/workspace";
import { separationState, refreshSeparation } from "../../playback/film_bed";
import { currentTake, extendSelection, selectLine } from "../../playback/navigation";
import { nowPosition, playScene, playTake, seekFilm, toggleFilm } from "../../playback/playback";
import { nudge, resetNudge, toggleStar, trashTake } from "../../playback/take_actions";
import { projectTakeStart } from "../../playback/take_placement";
import { refreshTimelineClips, timelineClips } from "../../playback/timeline_clips";
import { liveSegments, livePass, setRecMode, toggleCycle, toggleKeepRolling, togglePicture, toggleShort, transportAction } from "../../record/pass_control";
import type { Pass } from "../../record/pass_model";
import type { LiveSegments } from "../../components/timeline/types";
import { store } from "../../state/project/project_store";
import type { RecMode } from "./record_button";
import type { Separation } from "./film_sound";

export interface TimelineVoice {
  at: number;
  dur: number;
  kind: string;
}

export interface RecordServices {
  nowPosition: () => number;
  seekFilm: (t: number) => void;
  playTake: (file: string, withPicture: boolean, offset?: number) => Promise<void>;
  playScene: () => Promise<void>;
  toggleFilm: () => void;
  separation: () => Separation;
  refreshSeparation: () => Promise<void>;
  openBedControls: () => void;
  timelineClips: () => ReadonlyMap<string, TimelineVoice>;
  refreshTimelineClips: () => void;
  takeFilmStart: (file: string, span: SpeechSpan | null) => number;
  toggleStar: (file: string) => void;
  nudge: (file: string, delta: number, undoKey?: string) => void;
  resetNudge: (file: string) => void;
  trashTake: (file: string) => Promise<void>;
  selectLine: (index: number) => void;
  extendSelection: (index: number) => void;
  currentTake: () => string | null;
  livePass: () => Pass | null;
  liveSegments: (pass: Pass) => LiveSegments | null;
  transportAction: () => void;
  setRecMode: (mode: RecMode) => void;
  toggleCycle: () => void;
  toggleKeepRolling: () => void;
  togglePicture: () => void;
  toggleShort: () => void;
}

export const studioServices: RecordServices = {
  nowPosition,
  seekFilm,
  playTake,
  playScene,
  toggleFilm,
  separation: () => separationState.value,
  refreshSeparation,
  openBedControls: () => switchWorkspace("fx"),
  timelineClips: () => timelineClips,
  refreshTimelineClips,
  takeFilmStart: (file, span) => (store.project ? projectTakeStart(store.project, file, span) : 0),
  toggleStar,
  nudge,
  resetNudge,
  trashTake,
  selectLine,
  extendSelection,
  currentTake,
  livePass: () => livePass.value,
  liveSegments,
  transportAction,
  setRecMode,
  toggleCycle,
  toggleKeepRolling,
  togglePicture,
  toggleShort,
};

export const recordServicesKey: InjectionKey<RecordServices> = Symbol("record services");
export const useRecordServices = (): RecordServices => inject(recordServicesKey, studioServices);
