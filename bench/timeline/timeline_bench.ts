// The timeline's drawing in the page: 4000 clips in 65 lanes over a 4-hour film with a bed
// waveform, the base canvas redrawn at the whole-film scale and at 2000 px/s, and the top
// canvas of one frame during a window drag. Bundled and run inside the studio's window.
import { DragSession } from "../../web/src/components/timeline/drag_session";
import { drawBase, type BaseScene } from "../../web/src/components/timeline/draw_base";
import { drawTop } from "../../web/src/components/timeline/draw_top";
import { layoutLanes } from "../../web/src/components/timeline/geometry";
import { PeakPyramid } from "../../web/src/components/timeline/peaks";
import { snapTargets } from "../../web/src/components/timeline/snapping";
import { readTheme } from "../../web/src/components/timeline/theme";
import type { Clip, Lane } from "../../web/src/components/timeline/types";
import type { View } from "../../web/src/components/timeline/view_scale";

const DUR = 4 * 3600;
const FPS = 25;
const WIDTH = 1500;
const HEIGHT = 560;

function lanes(): Lane[] {
  const out: Lane[] = [];
  for (let r = 0; r < 64; r++) {
    const clips: Clip[] = [];
    for (let i = 0; i < 62; i++) {
      const at = ((i * 64 + r) * DUR) / 4000;
      clips.push({ id: `L${r}-${i}`, at, dur: 1.5 + (i % 5), label: `L${i * 64 + r}`, color: "#6aa8f0", drag: "window", selected: r === 3 && i === 31 });
    }
    out.push({ id: `R${r}`, label: `Role ${r + 1}`, h: 26, clips });
  }
  const wave = new Float32Array(DUR * 200);
  for (let i = 0; i < wave.length; i++) wave[i] = Math.abs(Math.sin(i * 0.013) * Math.sin(i * 0.00021));
  out.push({ id: "sound", label: "Sound", h: 48, wave, waveDur: DUR });
  return out;
}


function canvas(): CanvasRenderingContext2D {
  const element = document.createElement("canvas");
  element.width = WIDTH;
  element.height = HEIGHT;
  document.body.append(element);
  return element.getContext("2d")!;
}

export function run(): { fit: number; zoomed: number; top: number } {
  const all = lanes();
  // Only the lanes that fit the canvas are laid out where they are drawn; the rest are
  // skipped by their position.
  const { boxes, contentHeight } = layoutLanes(all);
  const theme = readTheme(document.body);
  const pyramids = new WeakMap<object, PeakPyramid>();
  const pyramid = (values: ArrayLike<number>) => {
    let found = pyramids.get(values as object);
    if (!found) pyramids.set(values as object, (found = new PeakPyramid(values)));
    return found;
  };
  const base = canvas();
  const sceneAt = (view: View, scrollY: number): BaseScene => ({
    width: WIDTH, height: HEIGHT, boxes, contentHeight, view, scrollY, fps: FPS, mark: [3600, 3602], lead: 1,
    show: null, focused: null, label: (t) => new Date(t * 1000).toISOString().slice(11, 19), theme, pyramid,
  });
  // The page's clock counts whole milliseconds: the mean over many rounds.
  const time = (draw: () => void, rounds: number) => {
    draw();
    const start = performance.now();
    for (let i = 0; i < rounds; i++) draw();
    return (performance.now() - start) / rounds;
  };
  const fitView: View = { width: WIDTH, dur: DUR, zoom: 0, scroll: 0 };
  const zoomedView: View = { width: WIDTH, dur: DUR, zoom: 2000, scroll: 3600 };
  // The bed's pyramid is built once per project, before the first drawing.
  pyramid(all[all.length - 1].wave!);
  const fit = time(() => drawBase(base, sceneAt(fitView, 0)), 30);
  const zoomed = time(() => drawBase(base, sceneAt(zoomedView, 0)), 30);
  const top = canvas();
  const box = boxes[3];
  const clip = box.clips[31];
  const targets = snapTargets(all, clip.id, 3600, [3600, 3602]);
  const session = new DragSession(box, clip, "b", { t: clip.at + clip.dur, y: box.top + 10, alt: false, shift: false }, DUR,
    (alt) => ({ targets, scale: 2000, fps: FPS, alt }));
  let step = 0;
  const frame = time(() => {
    session.update({ t: clip.at + clip.dur + (step++ % 50) * 0.01, y: box.top + 10, alt: false, shift: false });
    drawTop(top, { width: WIDTH, height: HEIGHT, boxes, view: zoomedView, scrollY: 0, now: 3600.5, show: session.show, readout: "00:00:01 – 00:00:05 · 100 fr", pointerX: 600, theme });
  }, 200);
  return { fit, zoomed, top: frame };
}
