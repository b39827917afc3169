// The window's real stores as the composition root hands them, with the count-in the pass
// takes beside them.
import { countIn, windowState as stores } from "../../src/main/window_state";

export const windowState = { ...stores, countIn };
