// Starting a recording pass from a journey. On a loaded machine a start can fail on the
// studio's own time limits (no picture frame within 2 s, no sound within 900 ms), which the
// studio shows in an error status, or the picture can stall as it starts, which the live
// status shows; the pass is then cancelled and pressed again, at most three times in all.
import { waitIn } from "./page.mjs";

const mode = `document.body.dataset.mode`;
const statusText = `(document.querySelector("[data-test=status-text]")?.textContent ?? "")`;
const failed = `(${mode} === "idle" && document.querySelector("[data-test=status-bar]")?.classList.contains("err"))`;
const stalled = `(${mode} === "rec" && ${statusText}.startsWith("The picture stopped"))`;
// The count-in or the line itself: the picture runs and the microphone has been heard.
const counting = `(${mode} === "rec" && /beep \\d of 3|SPEAK/.test(${statusText}))`;

// `press` presses the transport key (in whichever window) and leaves `driver` on the main
// window.
export async function passRecords(driver, press, ms = 25000) {
  for (let attempt = 1; ; attempt++) {
    const before = await driver.run(`return ${statusText};`);
    await press();
    await waitIn(driver, `${mode} !== "idle" || ${statusText} !== ${JSON.stringify(before)}`, ms);
    const state = await waitIn(driver, `(${counting} && "counting") || ((${failed} || ${stalled}) && ${statusText})`, ms);
    if (state === "counting") return;
    const picture = await driver.run(`const v = document.querySelector("video");
      return v && { t: v.currentTime, paused: v.paused, seeking: v.seeking, ready: v.readyState, network: v.networkState, rate: v.playbackRate, error: v.error?.code ?? null };`);
    if (state.startsWith("The picture stopped")) {
      await driver.press("\uE00C");
      await waitIn(driver, `${mode} === "idle"`, ms);
    }
    if (attempt === 3) throw new Error(`the pass did not start three times; last: ${state}`);
    console.log(`# the pass did not start (${state}), the picture ${JSON.stringify(picture)}; pressing again`);
  }
}
