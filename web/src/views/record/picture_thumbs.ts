// The picture lane's stills: 48 frames at equal steps through the film, 54 px high, taken
// once per project from a video element of their own and dropped when the project closes.
import type { Still } from "../../components/timeline/types";
import { onProjectClose } from "../../state/project/project_store";

export const thumbCount = 48;
export const thumbHeight = 54;

export const thumbTimes = (dur: number, count = thumbCount): number[] => Array.from({ length: count }, (_, i) => ((i + 0.5) / count) * dur);

const taken = new Map<string, Promise<Still[]>>();
onProjectClose(() => taken.clear());

function once(element: HTMLVideoElement, event: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const done = () => {
      element.removeEventListener(event, done);
      element.removeEventListener("error", failed);
      resolve();
    };
    const failed = () => {
      element.removeEventListener(event, done);
      element.removeEventListener("error", failed);
      reject(new Error("the picture could not be read"));
    };
    element.addEventListener(event, done);
    element.addEventListener("error", failed);
  });
}

async function take(url: string, dur: number): Promise<Still[]> {
  const element = document.createElement("video");
  element.muted = true;
  element.preload = "auto";
  const loaded = once(element, "loadeddata");
  element.src = url;
  try {
    await loaded;
    const width = Math.max(1, Math.round((thumbHeight * element.videoWidth) / Math.max(1, element.videoHeight)));
    const stills: Still[] = [];
    for (const t of thumbTimes(dur)) {
      const seeked = once(element, "seeked");
      element.currentTime = t;
      await seeked;
      const canvas = document.createElement("canvas");
      canvas.width = width;
      canvas.height = thumbHeight;
      canvas.getContext("2d")?.drawImage(element, 0, 0, width, thumbHeight);
      stills.push({ t, img: canvas });
    }
    return stills;
  } finally {
    element.removeAttribute("src");
    element.load();
  }
}

export function pictureThumbs(project: string, url: string, dur: number): Promise<Still[]> {
  let stills = taken.get(project);
  if (!stills) {
    stills = take(url, dur);
    taken.set(project, stills);
    stills.catch(() => taken.get(project) === stills && taken.delete(project));
  }
  return stills;
}
