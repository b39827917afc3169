// Which side of the Sound workspace shows: the voice chain or the mix. It outlives the view,
// so that a way into the mix can choose it before the workspace opens.
import { ref } from "vue";

export const soundSide = ref<"voice" | "mix">("voice");
