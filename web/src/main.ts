// Starts the application of this window: the booth's in the window labelled "booth", the
// main application in any other.
import { createApp } from "vue";
import { windowLabel } from "./bridge/ipc.js";
import { tip } from "./directives/tip";
import { ui } from "./directives/ui";
import { startLanguage } from "./texts/text";
import "./styles/fonts.css";
import "./styles/base.css";

startLanguage();
if (windowLabel === "booth") {
  const { default: BoothApp } = await import("./booth/BoothApp.vue");
  createApp(BoothApp).directive("tip", tip).mount("#app");
} else {
  const { default: App } = await import("./main/App.vue");
  createApp(App).directive("tip", tip).directive("ui", ui).mount("#app");
  // Under automation the journeys reach the frame's state, to stand in for work that only
  // recording makes.
  if (navigator.webdriver) {
    const [{ appState }, { recovery }, { capture, input, roomTone }, { prefs }, { audio }, { measureTake }, { saveTake }, { journalSink }] =
      await Promise.all([
        import("./state/app_state"), import("./state/recovery"), import("./record/input"), import("./state/prefs"),
        import("./audio/engine"), import("./saving/measure_take"), import("./saving/save_take"), import("./saving/journal"),
      ]);
    Object.defineProperty(window, "__dubdeskFrame", {
      value: { appState, recovery, capture, input, roomTone, prefs, audio, measureTake, saveTake, journalSink },
    });
  }
}
