// The picture lane's stills: 48 frames at equal steps through the film, 54 px high, taken
// once per project by the native side and dropped when the project closes. The native side
// seeks to each time from the key frame before it, so every still is a whole frame; the web
// view's own seeks decode without it and draw grey frames with coloured dashes.
import { api } from "../../bridge/api";
import type { Still } from "../../components/timeline/types";
import { onProjectClose } from "../../state/project/project_store";

export const thumbCount = 48;
export const thumbHeight = 54;

export const thumbTimes = (dur: number, count = thumbCount): number[] => Array.from({ length: count }, (_, i) => ((i + 0.5) / count) * dur);

const taken = new Map<string, Promise<Still[]>>();
onProjectClose(() => taken.clear());

// The stills of one answer: a picture per time, `height` rows of RGBA pixels each, one after
// another, as wide as the answer's size gives. An empty answer (no picture) is no stills.
export function stillsOf(body: ArrayBuffer, times: number[], height: number): Still[] {
  if (body.byteLength === 0) return [];
  const width = body.byteLength / (times.length * height * 4);
  if (!Number.isInteger(width) || width < 1) throw new Error("the picture's stills are not whole");
  const size = width * height * 4;
  return times.map((t, i) => {
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d");
    if (context) {
      const image = context.createImageData(width, height);
      image.data.set(new Uint8ClampedArray(body, i * size, size));
      context.putImageData(image, 0, 0);
    }
    return { t, img: canvas };
  });
}

export function pictureThumbs(project: string, dur: number): Promise<Still[]> {
  let stills = taken.get(project);
  if (!stills) {
    const times = thumbTimes(dur);
    stills = api.pictureStills(project, times, thumbHeight).then((body) => stillsOf(body, times, thumbHeight));
    taken.set(project, stills);
    stills.catch(() => taken.get(project) === stills && taken.delete(project));
  }
  return stills;
}
