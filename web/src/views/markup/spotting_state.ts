// What the Spotting view keeps between its visits: the selected line (separate from the
// Record view's), whether the picture plays and which side tab is forward. All reset when a
// project closes.
import { reactive } from "vue";
import { onProjectClose } from "../../state/project/project_store";

export const spotting = reactive({ ix: 0, playing: false, tab: "lines" as "lines" | "roles" });

onProjectClose(() => {
  spotting.ix = 0;
  spotting.playing = false;
  spotting.tab = "lines";
});

// The role colours by the role's place in the cast; lines without a role are grey.
const roleColours = ["#6aa8f0", "#5fbf8f", "#c98ad6", "#e0a458", "#58c4c4", "#d6787a", "#9aa86a", "#8f8fe0"];
export const noRoleColour = "#75726c";
export function roleColour(roles: readonly { id: string }[], roleId: string | undefined): string {
  const at = roleId === undefined ? -1 : roles.findIndex((r) => r.id === roleId);
  return at < 0 ? noRoleColour : roleColours[at % roleColours.length];
}
