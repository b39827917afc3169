// The Record view's services made of the real playback, recording and booth.
import { boothState } from "../booth/booth_link";
import { separationState, refreshSeparation } from "../playback/film_bed";
import { currentTake, extendSelection, selectLine } from "../playback/navigation";
import { nowPosition, playScene, playTake, seekFilm, toggleFilm } from "../playback/playback";
import { nudge, resetNudge, toggleStar, trashTake } from "../playback/take_actions";
import { projectTakeStart } from "../playback/take_placement";
import { refreshTimelineClips, timelineClips } from "../playback/timeline_clips";
import { liveSegments, livePass, setRecMode, toggleCycle, toggleKeepRolling, togglePicture, toggleShort, transportAction } from "../record/pass_control";
import { store } from "../state/project/project_store";
import type { RecordServices } from "../views/record/record_services";
import { toggleBoothWindow } from "./frame_menus";
import { switchWorkspace } from "../state/workspace";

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
  boothOpen: () => boothState.open,
  toggleBooth: () => void toggleBoothWindow(),
};

