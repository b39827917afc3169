// What a user meets in the window: the status bar says what holds in the view it shows, and
// a project opened after another shows nothing of the first (its messages, its processing
// log) in any of its views.
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { assert, ipc, shoot, waitIn } from "./page.mjs";
import { PROJECT } from "./media_library.mjs";
import { upload } from "./take_journeys.mjs";

const status = `(document.querySelector("[data-test=status-text]")?.textContent ?? "")`;
const recordTexts = /^(The microphone isn't on yet|Ready: )/;

async function call(driver, name, args) {
  const answer = await driver.run(`return (${ipc})(${JSON.stringify(name)}, ${JSON.stringify(args)});`);
  assert(answer.status === 200, `${name}: ${JSON.stringify(answer)}`);
  return answer.body;
}

async function openProject(driver, id) {
  await waitIn(driver, `document.querySelector('[data-project="${id}"]')`, 20000);
  await driver.run(`document.querySelector('[data-project="${id}"]').click();`);
  await waitIn(driver, `document.querySelector("[data-tab=rec]")`, 20000);
}

async function statusIn(driver, where) {
  return driver.run(`return ${status};`).then((shown) => `${where}: "${shown}"`);
}

export const windowJourneys = (library) => {
  let project = "";
  return [
    ["the status bar says Record's things only in Record: Sound, Mix and Delivery have their own", async (_driver, app) => {
      const driver = await app.restart();
      await waitIn(driver, `document.querySelector("[data-test=library-path]")`, 20000);
      project = await call(driver, "create_project", { title: "E2E window", seconds: 12, fromScript: false, dialog: "Script (script.json)" });
      writeFileSync(join(library, project, "script.json"), JSON.stringify({
        roles: [{ id: "R1", name: "Anna", actor: "Iryna" }],
        lines: [{ id: "L1", text: "Good morning.", window: [25, 75], roleId: "R1" }], revisions: [] }, null, 2) + "\n");
      const headers = { "x-project": project, "x-line": "L1", "x-capture": "0f3c2a9e-7777-4222-8333-000000000091", "x-meta": JSON.stringify({ rate: 48000, clock: "none" }) };
      const saved = await driver.run(`return (${upload})("save_take", ${JSON.stringify(headers)}, 1);`);
      assert(saved.status === 200, `save_take: ${JSON.stringify(saved)}`);
      const session = join(library, project, "session.json");
      const state = JSON.parse(readFileSync(session, "utf8"));
      state.lines = { ...state.lines, L1: { ...state.lines?.L1, star: saved.body.file } };
      writeFileSync(session, JSON.stringify(state, null, 2) + "\n");
      const driver2 = await app.restart();
      await openProject(driver2, project);
      await driver2.click("[data-tab=rec]");
      await waitIn(driver2, `${recordTexts}.test(${status})`, 20000).catch(async () => {
        throw new Error(await statusIn(driver2, "Record"));
      });
      for (const [tab, view] of [["fx", "sound-view"], ["out", "delivery-view"]]) {
        await driver2.click(`[data-tab=${tab}]`);
        await waitIn(driver2, `document.querySelector("[data-test=${view}]")`, 20000);
        if (tab === "fx") {
          await driver2.run(`document.querySelector("[data-switch=voice]")?.click();`);
          await new Promise((r) => setTimeout(r, 500));
          const sound = await driver2.run(`return ${status};`);
          assert(!recordTexts.test(sound), `Sound: "${sound}"`);
          await shoot(driver2, "status-sound");
          await driver2.click("[data-switch=mix]");
          await waitIn(driver2, `document.querySelector("[data-test=mix-desk]")`, 20000);
        }
        await new Promise((r) => setTimeout(r, 500));
        const shown = await driver2.run(`return ${status};`);
        assert(!recordTexts.test(shown), `${tab === "fx" ? "Mix" : "Delivery"}: "${shown}"`);
      }
      await shoot(driver2, "status-delivery");
      // Back in Record its own line returns.
      await driver2.click("[data-tab=rec]");
      await waitIn(driver2, `${recordTexts}.test(${status})`, 20000).catch(async () => {
        throw new Error(await statusIn(driver2, "Record again"));
      });
      // The library screen tells nothing of the Record view.
      await driver2.click("[data-test=back]");
      await waitIn(driver2, `document.querySelector("[data-test=library-path]")`, 20000);
      const onLibrary = await driver2.run(`return ${status};`);
      assert(!recordTexts.test(onLibrary), `library: "${onLibrary}"`);
    }],

    ["a project opened after another shows nothing of the first: neither its message nor its processing failure", async (_driver, app) => {
      const driver = app.driver;
      if (await driver.run(`return Boolean(document.querySelector("[data-test=back]"));`)) await driver.click("[data-test=back]");
      await openProject(driver, project);
      await driver.click("[data-tab=out]");
      await waitIn(driver, `document.querySelector("[data-test=process-picked]") && !document.querySelector("[data-test=process-picked]").disabled`, 20000);
      await driver.click("[data-test=process-picked]");
      // Whether it succeeds or fails, the processing ends with the button free again; a failure
      // leaves its words in the view and a message.
      const picked = `document.querySelector("[data-test=process-picked]")`;
      await waitIn(driver, `${picked}.disabled`, 5000).catch(() => {});
      const log = await waitIn(driver, `!${picked}.disabled && (document.querySelector("[data-test=process-failure]")?.textContent ?? "processed")`, 120000);
      const said = await waitIn(driver, `${status} !== "" && !document.querySelector("[data-test=status-bar]").classList.contains("busy") && ${status}`, 20000).catch(() => "");
      console.log(`# first project: "${said}", log "${log.slice(0, 80)}"`);
      await shoot(driver, "first-project-delivery");
      await driver.click("[data-test=back]");
      await openProject(driver, PROJECT);
      // It opens in the workspace the first one was left in, then each of the others.
      for (const tab of [null, "rec", "fx", "out", "markup"]) {
        if (tab) await driver.click(`[data-tab=${tab}]`);
        await new Promise((r) => setTimeout(r, 500));
        const shown = await driver.run(`return [${status}, document.querySelector("[data-test=process-failure]")?.textContent ?? ""];`);
        assert(said === "" || shown[0] !== said, `${tab ?? "on opening"}: the first project's message "${shown[0]}"`);
        assert(shown[1] === "", `${tab ?? "on opening"}: the first project's log "${shown[1]}"`);
      }
      await driver.click("[data-tab=out]");
      await shoot(driver, "second-project-delivery");
      await driver.click("[data-test=back]");
    }],
  ];
};
