// The shared picture element shows the open project's film: its picture, or the clock video
// of a project without one.
import { pictureEngine } from "../../audio/engine";
import { studioUrl } from "../../bridge/studio_url";
import type { OpenProject } from "./open_project";

export function showProjectPicture(project: OpenProject): void {
  const element = pictureEngine().element;
  const url = project.picture ? studioUrl(project.id, "picture.mp4", project.film?.built) : studioUrl(project.id, "clock.mp4");
  if (element.getAttribute("src") !== url) element.src = url;
}

export function unloadPicture(): void {
  const element = pictureEngine().element;
  element.pause();
  element.removeAttribute("src");
  element.load();
}
