// The premaster stems' words: the note on the original's music and effects, the folder's
// name in the button's tooltip, and the message once the stems are written.
import type { MasterState, PremasterResult } from "../bridge/command_records";
import { text } from "../texts/text";

export const originalsNote = (originals: MasterState["originals"] | undefined): string =>
  text(`deliveryView.originals.${originals ?? "ready"}`);

export const premasterHint = (projectId: string): string => text("deliveryView.premasterHint", { name: `${projectId}-stems` });

export const premasterMessage = (result: Pick<PremasterResult, "roles" | "bed" | "dir">): string =>
  text(result.bed ? "delivery.premasterSaved" : "delivery.premasterSavedNoBed", { n: result.roles, dir: result.dir });
