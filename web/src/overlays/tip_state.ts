// The one tooltip of the window, drawn by the overlay layer.
import { reactive } from "vue";

export const tipState = reactive({ text: "", l: 0, r: 0, t: 0, b: 0, on: false });
