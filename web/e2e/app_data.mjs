// The studio's data folder as a journey prepares it before a start.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

// The studio's own folder inside an XDG data folder.
export const appData = (xdgData) => join(xdgData, "com.halvorne.dubdesk");

// Makes the folder with the consent question already answered (nothing may be sent), so that
// the question does not stand in front of a journey; its own journeys ask it afresh.
export function prepareAppData(xdgData, settings = null) {
  const folder = appData(xdgData);
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, "telemetry.json"), JSON.stringify({ asked: true }));
  if (settings) writeFileSync(join(folder, "settings.json"), JSON.stringify(settings));
  return folder;
}
