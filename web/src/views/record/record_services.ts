// What the Record view asks of the playback, the recording and the booth: one object, so
// that the view's tests can hand it fakes; the window's frame provides the real operations.
import { inject, type InjectionKey } from "vue";
import type { SpeechSpan } from "../../audio/messages";
import type { LiveSegments, Pass } from "../../record/pass_model";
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
  boothOpen: () => boolean;
  toggleBooth: () => void;
}

export const recordServicesKey: InjectionKey<RecordServices> = Symbol("record services");

export function useRecordServices(): RecordServices {
  const services = inject(recordServicesKey);
  if (!services) throw new Error("the Record view has no services provided");
  return services;
}
