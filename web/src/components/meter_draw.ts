// Draws the meter bridge: the dB scale, the input and output bars with their peak, RMS,
// hold and clip lamp, and the loudness bar with the short-term marker and the voice level.
import type { MeterSide } from "../audio/meter_side";
import { formatNumber } from "../texts/text";
import type { Theme } from "./timeline/theme";
import { bridgeGeometry, clipLampMs, holdIsHot, levelColour, scaleLeft, scaleMarks, yOfDb } from "./meter_geometry";

export interface BridgeFrame {
  width: number;
  height: number;
  input: MeterSide;
  output: MeterSide;
  voiceLufs: number;
  now: number;
}

const lampH = 6;
const top = lampH + 6;
const bottom = 4;

// The pixel row a level is drawn at (none when not finite): a live microphone's level
// moves by fractions of a pixel between most readings, which need no drawing.
const barHeight = (height: number) => Math.max(10, height - top - bottom);
const rowOf = (db: number, height: number) => (Number.isFinite(db) ? Math.round(yOfDb(db, top, barHeight(height))) : null);

const sideShown = (side: MeterSide, frame: BridgeFrame) => [
  rowOf(side.peakDb, frame.height), Number.isFinite(side.peakDb) && levelColour(side.peakDb), rowOf(side.rmsDb, frame.height),
  rowOf(side.holdDb, frame.height), holdIsHot(side.holdDb), frame.now - side.clipT < clipLampMs,
];

// What the bridge shows of a frame: it is drawn again only when these change.
export function bridgeShown(frame: BridgeFrame): unknown[] {
  const { width, height, output } = frame;
  return [width, height, frame.voiceLufs, rowOf(output.m, height), rowOf(output.s, height), ...sideShown(frame.input, frame), ...sideShown(output, frame)];
}

export function drawBridge(ctx: CanvasRenderingContext2D, frame: BridgeFrame, theme: Theme): void {
  const { width, height } = frame;
  const g = bridgeGeometry(width);
  const barH = barHeight(height);
  const y = (db: number) => Math.round(yOfDb(db, top, barH));
  const colours = { green: theme.ok, yellow: theme.warning, red: theme.record };
  ctx.clearRect(0, 0, width, height);

  ctx.font = `9px ${theme.font}`;
  ctx.textAlign = "right";
  ctx.textBaseline = "middle";
  for (const mark of scaleMarks) {
    ctx.fillStyle = theme.text3;
    ctx.fillText(formatNumber(mark), scaleLeft - 4, y(mark));
    ctx.fillStyle = theme.text4;
    ctx.fillRect(scaleLeft - 2, y(mark), 2, 1);
  }

  const bar = (x: number, side: MeterSide) => {
    ctx.fillStyle = theme.well;
    ctx.fillRect(x, top, g.bar, barH);
    if (Number.isFinite(side.peakDb)) {
      ctx.fillStyle = colours[levelColour(side.peakDb)];
      ctx.fillRect(x, y(side.peakDb), g.bar, top + barH - y(side.peakDb));
    }
    if (Number.isFinite(side.rmsDb)) {
      ctx.fillStyle = "rgba(255, 255, 255, 0.55)";
      ctx.fillRect(x, y(side.rmsDb), g.bar, 1);
    }
    if (Number.isFinite(side.holdDb)) {
      ctx.fillStyle = holdIsHot(side.holdDb) ? theme.record : theme.text1;
      ctx.fillRect(x, y(side.holdDb), g.bar, 2);
    }
    ctx.fillStyle = frame.now - side.clipT < clipLampMs ? theme.record : theme.well;
    ctx.fillRect(x, 0, g.bar, lampH);
  };
  bar(g.inputX, frame.input);
  bar(g.outputX, frame.output);

  ctx.fillStyle = theme.well;
  ctx.fillRect(g.loudnessX, top, g.loudness, barH);
  const { m, s } = frame.output;
  if (Number.isFinite(m)) {
    ctx.fillStyle = theme.info;
    ctx.fillRect(g.loudnessX, y(m), g.loudness, top + barH - y(m));
  }
  if (Number.isFinite(s)) {
    ctx.fillStyle = theme.text1;
    ctx.beginPath();
    ctx.moveTo(g.loudnessX + g.loudness + 1, y(s));
    ctx.lineTo(g.loudnessX + g.loudness + 6, y(s) - 4);
    ctx.lineTo(g.loudnessX + g.loudness + 6, y(s) + 4);
    ctx.closePath();
    ctx.fill();
  }
  ctx.fillStyle = theme.gold;
  ctx.fillRect(g.loudnessX - 2, y(frame.voiceLufs), g.loudness + 4, 2);
}
