import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { appState } from "../../src/state/app_state";
import { defaultPrefs, prefs } from "../../src/state/prefs";
import { store } from "../../src/state/project/project_store";
import type { OpenProject } from "../../src/state/project/open_project";
import { answerIpc, settle, type Call } from "../support/ipc";

const push = (...message: unknown[]) => (window as unknown as { __dubdesk: { push: (...m: unknown[]) => void } }).__dubdesk.push(...message);

// The main picture: paused at 4 s, its clock with an offset of 1000 ms.
const picture = document.createElement("video");
Object.defineProperty(picture, "paused", { value: true, configurable: true });
vi.mock("../../src/audio/engine", () => ({
  pictureEngine: () => ({ element: picture, clock: { offset: () => 1000, stalled: () => false, filmAt: () => 4 } }),
}));

const { boothState, clockChanged, requestBoothSync } = await import("../../src/booth/booth_link");

const project = {
  id: "p1",
  project: { title: "Winter Garden", kind: "video", created: "" },
  picture: false,
  fps: 25,
  film: null,
  script: { lines: [{ id: "a", text: "First.", window: [0, 50] }], roles: [], revisions: [] },
  state: { lines: {}, takes: {} },
} as unknown as OpenProject;

const monitors = [
  { name: "eDP-1", x: 0, y: 0, width: 1920, height: 1080, workArea: { x: 0, y: 0, width: 1920, height: 1050 } },
  { name: "HDMI-1", x: 1920, y: 0, width: 2560, height: 1440, workArea: { x: 1920, y: 0, width: 2560, height: 1400 } },
];

let calls: Call[] = [];

beforeEach(() => {
  Object.assign(prefs, defaultPrefs());
  // Remembered on a monitor that is gone.
  prefs.booth = { x: 9000, y: 100, w: 800, h: 600, full: false, open: true };
  store.project = project;
  appState.lineIx = 0;
  calls = answerIpc((call) => {
    if (call.name === "shell:window:monitors") return { json: monitors };
    if (call.name === "shell:window:current_monitor") return { json: monitors[0] };
    if (call.name === "shell:window:list") return { json: ["main"] };
    if (call.name === "shell:window:is_fullscreen") return { json: false };
    return { json: null };
  });
});
afterEach(async () => {
  store.project = null;
  await requestBoothSync();
});

describe("the booth link", () => {
  it("opens the window on 70 % of the other monitor, hidden until placed, and sends scene and clock on hello", async () => {
    await requestBoothSync();
    const create = calls.find((c) => c.name === "shell:webview:create_window")?.json as Record<string, unknown>;
    expect(create).toMatchObject({ label: "booth", visible: false, minWidth: 480, minHeight: 320, decorations: false, background: "#0c0b0b" });
    const names = calls.map((c) => c.name);
    expect(names.indexOf("shell:window:set_position")).toBeLessThan(names.indexOf("shell:window:show"));
    expect(calls.find((c) => c.name === "shell:window:set_position")?.json).toMatchObject({ label: "booth", x: 1920 + 384, y: 210 });
    expect(calls.find((c) => c.name === "shell:window:set_size")?.json).toMatchObject({ width: 1792, height: 980 });
    expect(boothState.open).toBe(true);
    expect(prefs.booth).toEqual({ x: 2304, y: 210, w: 1792, h: 980, full: false, open: true });
    await settle();
    const sent = (event: string) => calls.filter((c) => c.name === "shell:event:emit_to" && (c.json as { event: string }).event === event).map((c) => (c.json as { payload: unknown }).payload);
    push("event", "booth:hello", null);
    await settle();
    expect(sent("booth:scene").at(-1)).toMatchObject({ project: "Winter Garden", picture: null, cur: { id: "a", text: "First.", len: 2 } });
    expect(sent("booth:clock").at(-1)).toEqual({ off: null, held: 0, paused: true });
    push("event", "booth:ping", { t0: 12.5 });
    await settle();
    expect(sent("booth:pong").at(-1)).toMatchObject({ t0: 12.5 });
    // A key pressed in the booth arrives as a key press of this window.
    const seen: KeyboardEvent[] = [];
    document.addEventListener("keydown", (event) => seen.push(event), { once: true });
    push("event", "booth:key", { key: " ", code: "Space", ctrl: false, shift: false, alt: false, meta: false, repeat: false });
    expect([seen[0]?.code, seen[0]?.key, seen[0]?.bubbles]).toEqual(["Space", " ", true]);
  });

  it("closes the window when the project closes", async () => {
    await requestBoothSync();
    store.project = null;
    await requestBoothSync();
    expect(calls.some((c) => c.name === "shell:window:destroy" && (c.json as { label: string }).label === "booth")).toBe(true);
    expect(boothState.open).toBe(false);
    expect(prefs.booth?.open).toBe(true);
  });

  it.each([
    ["the first clock", null, { off: 1000, held: 0, paused: false }, 0, true],
    ["an offset within half a millisecond", { off: 1000, held: 0, paused: false }, { off: 1000.4, held: 0, paused: false }, 10, false],
    ["an offset moved by half a millisecond", { off: 1000, held: 0, paused: false }, { off: 1000.5, held: 0, paused: false }, 10, true],
    ["a pause", { off: 1000, held: 0, paused: false }, { off: 1000, held: 0, paused: true }, 10, true],
    ["the clock stopping", { off: 1000, held: 0, paused: false }, { off: null, held: 4, paused: false }, 10, true],
    ["a held position within 0.5 ms", { off: null, held: 4, paused: true }, { off: null, held: 4.0004, paused: true }, 10, false],
    ["a second without a change", { off: null, held: 4, paused: true }, { off: null, held: 4, paused: true }, 1000, true],
  ])("sends %s: %s", (_, last, next, after, expected) => {
    expect(clockChanged(last ? { clock: last, at: 0 } : null, next, after)).toBe(expected);
  });
});
