// Failures of the audio engine: plain errors carrying their interface text.
import { AppError } from "../bridge/errors";
import { text } from "../texts/text";

export type EngineFailure =
  | "audioOff"
  | "analysis"
  | "inputBusy"
  | "inputClosed"
  | "inputSwitched"
  | "micOff"
  | "noPicture"
  | "pictureLoad"
  | "pictureSeek"
  | "pictureStalled"
  | "projectClosed";

export function engineFailure(key: EngineFailure): Error {
  return new Error(text(`engine.${key}`));
}

export function cancelled(): AppError {
  return new AppError("cancelled");
}
