// The layout menu and the help menu of the title bar.
import { errorText } from "../bridge/errors";
import { boothState, setBoothPlacement, toggleBooth } from "../booth/booth_link";
import { currentWindow, monitors } from "../bridge/ipc.js";
import { keyLabel } from "../keys/bindings";
import { actionOf, commandById } from "../keys/command_table";
import { appState, showBanner, takeBusy } from "../state/app_state";
import { jsonCopy } from "../state/json_copy";
import { openMenuAt, type MenuItem } from "../overlays/menu_state";
import { prefs, savePrefs } from "../state/prefs";
import { text } from "../texts/text";
import { demo, demoBlocked, makeDemo } from "../views/library/demo_making";

export async function toggleBoothWindow(): Promise<void> {
  try {
    await toggleBooth();
  } catch (failure) {
    showBanner(() => text("app.layout.boothFailed", { reason: errorText(failure) }));
  }
}

// "{n} screens · {w}×{h}": how many monitors, and the size of the window's own.
async function screenSetup(): Promise<string> {
  const all = (await monitors()) as unknown[];
  const own = (await currentWindow.currentMonitor().catch(() => null)) as { width?: number; height?: number } | null;
  const n = Math.max(1, all.length);
  const size = own && own.width && own.height ? ` · ${own.width}×${own.height}` : "";
  return text("layout.screens", { n }) + size;
}

async function saveSlot(index: number): Promise<void> {
  try {
    prefs.slots[index] = { name: await screenSetup(), layout: jsonCopy(prefs.layout), booth: jsonCopy(prefs.booth) };
    savePrefs();
  } catch (failure) {
    showBanner(() => text("app.layout.slotNotSaved", { reason: errorText(failure) }));
  }
}

function applySlot(index: number): void {
  const slot = prefs.slots[index];
  if (!slot) return;
  try {
    prefs.layout = jsonCopy(slot.layout);
    savePrefs();
    void setBoothPlacement(jsonCopy(slot.booth)).catch((failure) => showBanner(() => text("app.layout.boothFailed", { reason: errorText(failure) })));
  } catch (failure) {
    showBanner(() => text("app.layout.slotFailed", { reason: errorText(failure) }));
  }
}

export function openLayoutMenu(anchor: HTMLElement): void {
  const boothOpen = boothState.open;
  const slots = [0, 1, 2];
  openMenuAt(anchor, [
    {
      label: text(boothOpen ? "app.layout.boothBack" : "app.layout.boothOut"),
      icon: "detach",
      disabled: appState.S === null,
      run: () => void toggleBoothWindow(),
    },
    { kind: "sep" },
    ...slots.map((i) => ({
      label: text("app.layout.slot", { n: i + 1, name: prefs.slots[i]?.name ?? text("app.layout.empty") }),
      disabled: !prefs.slots[i],
      run: () => applySlot(i),
    })),
    ...slots.map((i) => ({ label: text("app.layout.saveAs", { n: i + 1 }), run: () => void saveSlot(i) })),
    { kind: "sep" },
    {
      label: text("app.layout.reset"),
      run: () => {
        prefs.layout = {};
        savePrefs();
      },
    },
  ]);
}

// With telemetry in the build the menu also opens the report sheet.
export function helpMenu(report: (() => void) | null, guide: { tips: () => void; steps: () => void }): MenuItem[] {
  const help = commandById.get("app.help");
  const items: MenuItem[] = [
    { label: text("app.keys"), icon: "key", key: help ? keyLabel(help) : "", run: () => actionOf("app.help")?.run() },
    { label: text("onboard.tips"), run: guide.tips },
    { label: text("onboard.help"), run: guide.steps },
    { kind: "sep" },
    { label: text("onboard.makeDemo"), disabled: demo.unavailable || demo.making !== "" || demoBlocked() || takeBusy(), run: () => void makeDemo() },
  ];
  if (report) items.push({ kind: "sep" }, { label: text("feedback.open"), run: report });
  return items;
}
