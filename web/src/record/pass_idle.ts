// What the idle text reads of the open project, the selection and the settings.
import type { PassServices } from "./pass_services";
import type { IdleView } from "./pass_status";
import { coversOf, freeCountIn } from "./pass_timing";

export function currentIdleView(services: Pick<PassServices, "app" | "prefs" | "store" | "countIn">, micOn: boolean): IdleView {
  const { app, prefs, countIn } = services;
  const project = services.store.project;
  const lines = project?.script.lines ?? [];
  const current = lines[app.lineIx];
  const covers = project && current ? coversOf(lines, app.lineIx, app.selEnd, project.fps, prefs.keepRolling) : [];
  const endIx = lines.findIndex((line) => line.id === app.selEnd);
  const lo = Math.min(app.lineIx, endIx < 0 ? app.lineIx : endIx);
  const hi = Math.max(app.lineIx, endIx);
  const others = current ? lines.slice(lo, hi + 1).filter((line) => (line.roleId ?? "") !== (current.roleId ?? "")).length : 0;
  const takes = current && project ? project.takes.some((take) => take.file.startsWith(`${current.id}-t`)) : false;
  return {
    hasLine: current !== undefined,
    recMode: app.recMode,
    cycle: app.cycle,
    hasTakes: takes,
    micOn,
    selectionExtended: app.selEnd !== null && endIx >= 0 && endIx !== app.lineIx,
    freePre: freeCountIn(prefs, countIn.countInSeconds(countIn.beatSeconds())).pre,
    pre: countIn.prerollSeconds(),
    keepRolling: prefs.keepRolling,
    runLines: covers.length,
    others,
  };
}
