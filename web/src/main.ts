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
}
