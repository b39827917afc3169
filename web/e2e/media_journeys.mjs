// Project media played in the real window through the media server, and audio worklets
// under the page's security policy.
import { readFileSync } from "node:fs";
import { assert } from "./page.mjs";
import { PICTURE_SECONDS, PROJECT } from "./media_library.mjs";

const probeWorklet = readFileSync(new URL("./fixtures/probe-worklet.js", import.meta.url), "utf8");

export const mediaJourneys = [
  ["the project's picture plays and seeks through the media server, which refuses addresses without the secret", async (driver) => {
    const result = await driver.run(`
      const base = window.__dubdesk.mediaBase;
      if (!base) throw new Error("no media base address");
      const url = base + ${JSON.stringify(`${PROJECT}/picture.mp4`)};
      const video = document.createElement("video");
      video.muted = true;
      // Resolves on the event; a media error or a stall rejects with the element's state.
      const next = (name, ms = 5000) => new Promise((resolve, reject) => {
        const fail = (why) => reject(new Error(name + ": " + why + " (error " + video.error?.code +
          " " + (video.error?.message ?? "") + ", readyState " + video.readyState +
          ", networkState " + video.networkState + ")"));
        const timer = setTimeout(() => fail("timed out"), ms);
        video.addEventListener(name, () => { clearTimeout(timer); resolve(); }, { once: true });
        video.addEventListener("error", () => { clearTimeout(timer); fail("media error"); }, { once: true });
      });
      const metadata = next("loadedmetadata");
      video.src = url;
      document.body.append(video);
      try {
        await metadata;
        // Under load the decoder may learn the frame size just after the metadata.
        if (video.videoWidth === 0) await next("resize");
        const report = { duration: video.duration, width: video.videoWidth, height: video.videoHeight };
        await video.play();
        await new Promise((r) => setTimeout(r, 400));
        report.played = video.currentTime;
        video.pause();
        const seeked = next("seeked");
        video.currentTime = 1.5;
        await seeked;
        report.seekedTo = video.currentTime;
        const head = await fetch(url, { headers: { Range: "bytes=0-11" } });
        report.head = [head.status, (await head.text()).slice(4, 8)];
        const bare = url.replace(/[0-9a-f]{32}\\//, "");
        if (bare === url) throw new Error("no secret in " + url);
        report.withoutSecret = await fetch(bare).then((r) => r.status, (e) => e.name);
        return report;
      } finally {
        video.remove();
      }`);
    console.log(`# media: ${JSON.stringify(result)}`);
    assert(Math.abs(result.duration - PICTURE_SECONDS) < 0.1, `duration ${result.duration}`);
    assert(result.width === 160 && result.height === 120, `size ${result.width}x${result.height}`);
    assert(result.played > 0, `playing did not advance: ${result.played}`);
    assert(Math.abs(result.seekedTo - 1.5) < 0.05, `seeked to ${result.seekedTo}`);
    assert(JSON.stringify(result.head) === '[206,"ftyp"]', `range read ${result.head}`);
    // A 404 carries no cross-origin headers, so the page may see only a failed load.
    assert(result.withoutSecret === 404 || result.withoutSecret === "TypeError",
      `the address without the secret answered ${result.withoutSecret}`);
  }],

  ["audio worklets load from the application's own assets and are refused from blob and data addresses", async (driver) => {
    const result = await driver.run(`
      const context = new AudioContext();
      const load = (url) => context.audioWorklet.addModule(url).then(() => "loaded", (e) => e.name);
      const own = document.querySelector("script[type=module][src]").src;
      const source = args[0];
      const report = {
        own: [own.startsWith(location.protocol + "//" + location.host + "/"), await load(own)],
        blob: await load(URL.createObjectURL(new Blob([source], { type: "text/javascript" }))),
        data: await load("data:text/javascript," + encodeURIComponent(source)),
      };
      await context.close();
      return report;`, probeWorklet);
    console.log(`# worklets: ${JSON.stringify(result)}`);
    assert(result.own[0], "the page's module is not one of the application's own assets");
    assert(result.own[1] === "loaded", `the application's own module: ${result.own[1]}`);
    assert(result.blob === "SecurityError", `a blob worklet: ${result.blob}`);
    assert(result.data === "SecurityError", `a data worklet: ${result.data}`);
  }],
];
