// The shared picture element shows the open project's film: its picture, or the clock video
// of a project without one.
import { pictureEngine } from "../../audio/engine";
import { studioUrl } from "../../bridge/studio_url";
import type { OpenProject } from "./open_project";

// The film's picture as the studio plays it: its frames without their sound where the
// project has that copy, since the web view clocks a picture with sound by its sound
// output, which at times stops after a seek; the film's sound plays from the bed instead.
export function pictureUrl(project: OpenProject): string | null {
  if (!project.picture) return null;
  return studioUrl(project.id, project.silentPicture ? "picture-silent.mp4" : "picture.mp4", project.film?.built);
}

export function showProjectPicture(project: OpenProject): void {
  const element = pictureEngine().element;
  const url = pictureUrl(project) ?? studioUrl(project.id, "clock.mp4");
  if (element.getAttribute("src") !== url) element.src = url;
}

export function unloadPicture(): void {
  const element = pictureEngine().element;
  element.pause();
  element.removeAttribute("src");
  element.load();
}
