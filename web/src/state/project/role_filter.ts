// The role filter the Record view and the line navigation share: the roles whose lines are
// shown, none meaning every line (`inFilter`). It resets when a project closes.
import { reactive } from "vue";
import { onProjectClose } from "./project_store";

export const roleFilter = reactive({ ids: [] as string[] });

onProjectClose(() => {
  roleFilter.ids = [];
});
