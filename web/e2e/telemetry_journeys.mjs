// Journeys through the consent question and the report sheet, on a data folder whose
// consent question is still open.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { appData, prepareAppData } from "./app_data.mjs";
import { docShot } from "./frame_journeys.mjs";
import { assert, ipc, waitIn } from "./page.mjs";
import { startUpdateFeed } from "./update_feed.mjs";

const KEY = { escape: "\uE00C", tab: "\uE004" };
const shown = (test) => `!!document.querySelector("[data-test=${test}]")`;
const setLang = (lang) =>
  `localStorage.setItem("dubdesk.lang", "${lang}"); dispatchEvent(new StorageEvent("storage", { key: "dubdesk.lang" }));`;

export const telemetryJourneys = [
  ["the consent question has no way out but its own buttons", async (driver, app) => {
    const data = join(app.home, "data-consent");
    const folder = appData(data);
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, "settings.json"), JSON.stringify({ library: join(app.home, "Halvorne Dubdesk") }));
    driver = await app.restart({ XDG_DATA_HOME: data });
    await waitIn(driver, shown("privacy-ask"));
    await driver.press([KEY.escape]);
    await driver.pointAt(20, 500);
    await driver.run(`document.querySelector(".veil").dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }));`);
    // The frame behind it is inert: its buttons cannot be reached.
    const behind = await driver.run(`return document.querySelector("[data-test=settings]").closest("[inert]") !== null;`);
    assert(behind, "the frame behind the question is not inert");
    await driver.press([KEY.tab, KEY.tab, KEY.tab, KEY.tab]);
    const focus = await driver.run(`return !!document.activeElement?.closest("[data-test=privacy-ask]");`);
    assert(focus, "Tab left the question");
    assert(await driver.run(`return ${shown("privacy-ask")};`), "the question went away without an answer");
    await docShot(driver, "consent-en");
    await driver.run(setLang("uk"));
    await waitIn(driver, `document.querySelector("#privacy-ask-title")?.textContent === "Що студія може надсилати"`);
    await docShot(driver, "consent-uk");
    await driver.run(setLang("en"));
    // Both switches off: nothing is ever sent to the built-in service from this run.
    await driver.click("[data-test=privacy-continue]");
    await waitIn(driver, `!${shown("privacy-ask")}`);
    const stored = JSON.parse(readFileSync(join(folder, "telemetry.json"), "utf8"));
    assert(stored.asked === true && stored.usage === false && stored.errors === false, `stored ${JSON.stringify(stored)}`);
  }],

  ["the settings sheet: the keys walk its tabs, a privacy switch is stored at once, the Updates tab shows this build", async (driver, app) => {
    const stored = () => JSON.parse(readFileSync(join(appData(join(app.home, "data-consent")), "telemetry.json"), "utf8"));
    await driver.press([","], ["\uE009"]);
    await waitIn(driver, shown("prefs-sheet"));
    await driver.run(`document.querySelector("[data-tab=rec]").focus();`);
    await driver.press(["\uE015", "\uE015"]);
    const focused = await driver.run(`return document.activeElement?.dataset.tab;`);
    assert(focused === "guide", `the focus is on ${focused}`);
    await driver.press(["\uE011"]);
    await waitIn(driver, `document.activeElement?.dataset.tab === "rec" && document.querySelector("[role=tabpanel]").dataset.page === "rec"`);
    await driver.click("[data-value='4']");
    await waitIn(driver, `JSON.parse(localStorage.getItem("dubdesk.prefs.v2")).preroll === 4`);
    await waitIn(driver, `getComputedStyle(document.querySelector("[data-value='4']")).backgroundColor === "rgb(242, 178, 48)"`);
    await docShot(driver, "settings-en");
    await driver.run(setLang("uk"));
    await waitIn(driver, `document.querySelector("[data-tab=rec]")?.textContent.trim() === "Запис"`);
    await docShot(driver, "settings-uk");
    await driver.run(setLang("en"));

    await driver.click("[data-tab=privacy]");
    await driver.click("[data-test=prefs-errors]");
    await waitIn(driver, `document.querySelector("[data-test=prefs-errors]").checked && !document.querySelector("[data-test=prefs-errors]").disabled`);
    assert(stored().errors === true && stored().usage === false, `stored ${JSON.stringify(stored())}`);
    // Off again, so nothing is sent to the built-in service from this run.
    await driver.click("[data-test=prefs-errors]");
    await waitIn(driver, `!document.querySelector("[data-test=prefs-errors]").checked && !document.querySelector("[data-test=prefs-errors]").disabled`);
    assert(stored().errors === false, `stored ${JSON.stringify(stored())}`);

    await driver.click("[data-tab=update]");
    const version = await waitIn(driver, `document.querySelector("[data-test=build-version]")?.textContent`);
    assert(/^0\.4\.1 · [0-9a-f]{4,} · \d{4}-\d\d-\d\d$/.test(version), `version ${version}`);
    // With the build's feed the tab offers a check, without one the manual way.
    assert(await driver.run(`return ${shown("update-manual")} !== ${shown("update-check")};`), "neither a check nor the manual text");
    await driver.press([KEY.escape]);
    await waitIn(driver, `!${shown("prefs-sheet")}`);
  }],

  ["an update found by hand is offered in the status line while idle, and only in its tab during a job", async (driver, app) => {
    const feed = await startUpdateFeed(app.home, "9.9.9");
    const status = () => driver.run(`return document.querySelector(".status-bar, footer")?.textContent ?? "";`);
    const checkInTab = async () => {
      await driver.press([","], ["\uE009"]);
      await waitIn(driver, shown("prefs-sheet"));
      await driver.click("[data-tab=update]");
      await driver.click("[data-test=update-check]");
      await waitIn(driver, shown("update-install"), 20000);
    };
    try {
      for (const [round, busy] of [["idle", false], ["busy", true]]) {
        const data = join(app.home, `data-update-${round}`);
        prepareAppData(data, { library: join(app.home, "Halvorne Dubdesk"), ...feed.settings });
        driver = await app.restart({ XDG_DATA_HOME: data, SSL_CERT_FILE: feed.authority });
        await waitIn(driver, shown("settings"), 20000);
        if (busy) {
          await driver.run(`return (${ipc})("shell:event:emit_to", { label: "main", event: "job",
            payload: { project: "e2e-film", kind: "process", stage: "scan", done: 0.2 } });`);
          await waitIn(driver, shown("job-text"));
        }
        await checkInTab();
        assert(await driver.run(`return ${shown("update-dot")};`), `${round}: no dot on the Updates tab`);
        const disabled = await driver.run(`return document.querySelector("[data-test=update-install]").disabled;`);
        assert(disabled === busy, `${round}: the install button is ${disabled ? "disabled" : "enabled"}`);
        await driver.press([KEY.escape]);
        await waitIn(driver, `!${shown("prefs-sheet")}`);
        const offered = (await status()).includes("Update 9.9.9 is ready");
        assert(offered === !busy, `${round}: status "${await status()}"`);
      }
      assert(feed.requests.filter((url) => url === "/release.tar.gz").length === 2, `requests ${feed.requests}`);
    } finally {
      await feed.close();
    }
  }],

  ["the report sheet keeps to its limits and closes by Escape", async (driver) => {
    await driver.click("[data-test=help-button]");
    await waitIn(driver, `document.querySelector("[role=menu]")`);
    await driver.run(`[...document.querySelectorAll("[role=menu] button")].find((b) => b.textContent.includes("Report a problem")).click();`);
    await waitIn(driver, shown("report-sheet"));
    const focused = await driver.run(`return document.activeElement?.dataset.test;`);
    assert(focused === "report-description", `focus on ${focused}`);
    const disabled = () => driver.run(`return document.querySelector("[data-test=report-send]").disabled;`);
    assert(await disabled(), "Send is enabled without a description");
    await driver.run(`const field = document.querySelector("[data-test=report-description]");
      field.value = "   "; field.dispatchEvent(new Event("input"));`);
    assert(await disabled(), "Send is enabled for blanks");
    const limit = await driver.run(`return document.querySelector("[data-test=report-description]").maxLength;`);
    assert(limit === 5000, `description limit ${limit}`);
    await driver.run(`const field = document.querySelector("[data-test=report-description]");
      field.value = "The meter froze after the second take"; field.dispatchEvent(new Event("input"));
      const email = document.querySelector("[data-test=report-email]");
      email.value = "not an address"; email.dispatchEvent(new Event("input"));`);
    await waitIn(driver, `document.querySelector("[data-test=report-email]").classList.contains("bad")`);
    assert(await disabled(), "Send is enabled with a bad e-mail");
    await driver.run(`const email = document.querySelector("[data-test=report-email]");
      email.value = "editor@example.org"; email.dispatchEvent(new Event("input"));`);
    await waitIn(driver, `!document.querySelector("[data-test=report-send]").disabled`);
    await driver.click("[data-test=report-attach]");
    await waitIn(driver, shown("report-log"));
    await docShot(driver, "report-en");
    await driver.run(setLang("uk"));
    await waitIn(driver, `document.querySelector("#report-title")?.textContent === "Повідомити про проблему"`);
    await docShot(driver, "report-uk");
    await driver.run(setLang("en"));
    // A press outside keeps a sheet that holds a description; Escape closes it.
    await driver.run(`document.querySelector("[data-test=report-veil]").dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }));`);
    assert(await driver.run(`return ${shown("report-sheet")};`), "a press outside closed a written sheet");
    await driver.press([KEY.escape]);
    await waitIn(driver, `!${shown("report-sheet")}`);
  }],
];
