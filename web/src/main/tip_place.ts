// Whether the tip window may show: it gives way to every sheet over the screen (settings,
// keys, exchange, script import) and to the recovery list, which the user answers first.
import type { Panel } from "../state/app_state";

export interface OverTheScreen {
  panel: Panel;
  exchangeSheet: boolean;
  scriptSheet: boolean;
  recoveryOpen: boolean;
}

export const tipsMayShow = (over: OverTheScreen): boolean =>
  over.panel !== "prefs" && over.panel !== "help" && !over.exchangeSheet && !over.scriptSheet && !over.recoveryOpen;
