// The role exchange on a fresh library: a project with two roles sends its roles out from
// the Delivery view through the desktop's save dialog; the library opens the roles file as a
// new project, which sends WAV takes back; the first project imports them matched to their
// lines, keeps their metadata in session.json and moves them to the trash again; a folder of
// WAV files imports by name; every inspected package is forgotten once its sheet closes.
// With DUBDESK_SCREENSHOTS naming a folder, the three sheets and the card are shot there.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { prepareAppData } from "./app_data.mjs";
import { answerFileDialog, answerFolderDialog, assert, ipc, onDisk, shoot, waitIn } from "./page.mjs";
import { makeFilmProject } from "./spotting_journeys.mjs";

const DIRECTOR = "e2e-exchange";
// The desktop's window search takes a title as a regular expression.
const titled = (title) => title.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
const statusText = `document.querySelector("[data-test=status-text]")?.textContent ?? ""`;
const sheet = (mode) => `document.querySelector("[data-test=exchange-sheet][data-mode=${mode}]")`;
const click = (driver, selector) => driver.run(`document.querySelector(${JSON.stringify(selector)}).click();`);
const menuEntry = (label) => `(() => {
  const entry = [...document.querySelectorAll("[role=menu] button.entry")].find((b) => b.textContent.trim() === ${JSON.stringify(label)});
  entry?.click();
  return Boolean(entry);
})()`;
const statusAction = (label) => `(() => {
  const action = [...document.querySelectorAll("[data-test=status-bar] button")].find((b) => b.textContent.trim() === ${JSON.stringify(label)});
  action?.click();
  return Boolean(action);
})()`;

// A take as the studio stores it: mono 48 kHz 24-bit, a tone of its own pitch.
function writeTake(file, hz, seconds = 1) {
  execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", `sine=frequency=${hz}:sample_rate=48000:duration=${seconds}`,
    "-ac", "1", "-c:a", "pcm_s24le", file]);
}

async function status(driver, starts, ms = 30000) {
  try {
    return await waitIn(driver, `(${statusText}).startsWith(${JSON.stringify(starts)}) && (${statusText})`, ms);
  } catch (error) {
    const shown = await driver.run(`return (${statusText}) + " | " + (document.querySelector("[data-test=exchange-error]")?.textContent ?? "") + " | " + (document.querySelector(".banner")?.textContent ?? "");`);
    throw new Error(`${error.message}; shown: ${shown}`);
  }
}

async function openFromLibrary(driver, id) {
  if (await driver.run(`return Boolean(document.querySelector("[data-test=back]"));`)) await click(driver, "[data-test=back]");
  await waitIn(driver, `document.querySelector("[data-project='${id}']")`, 20000);
  await click(driver, `[data-project='${id}']`);
  await waitIn(driver, `document.querySelector("[data-tab=out]")`, 20000);
  await click(driver, "[data-tab=out]");
  await waitIn(driver, `document.querySelector("[data-test=exchange-card]")`);
}

// Every package inspected so far (the native side counts its tokens from 1) is forgotten.
async function noTokenLeft(driver, inspected) {
  for (let token = 1; token <= inspected; token++) {
    const answer = await driver.run(`return (${ipc})("exchange_import", ${JSON.stringify({ id: DIRECTOR, token, opts: { picks: [{ item: 0, line: "L1" }], roomTone: false, force: false } })});`);
    assert(answer.status !== 200 && JSON.stringify(answer.body).includes("exchange.stale"), `token ${token} still answers: ${JSON.stringify(answer)}`);
  }
}

export const exchangeJourneys = [
  ["the role exchange: roles out, the roles file opened as a project, takes back, imported, removed; a folder by name", async (_driver, app) => {
    const home = mkdtempSync(join(tmpdir(), "dubdesk-exchange-"));
    const data = join(home, "data");
    const files = join(home, "files");
    const library = join(home, "Halvorne Dubdesk");
    mkdirSync(files, { recursive: true });
    prepareAppData(data, { library });
    mkdirSync(join(home, ".config", "gtk-3.0"), { recursive: true });
    writeFileSync(join(home, ".config", "gtk-3.0", "settings.ini"), "[Settings]\ngtk-recent-files-enabled=false\n");
    const folder = makeFilmProject(library, DIRECTOR, "Сад", 8);
    writeFileSync(join(folder, "script.json"), JSON.stringify({
      roles: [{ id: "R1", name: "Anna", actor: "Iryna" }, { id: "R2", name: "Petro" }],
      lines: [
        { id: "L1", text: "Добрий день, як справи?", window: [25, 60], roleId: "R1" },
        { id: "L2", text: "Добре, дякую.", window: [75, 110], roleId: "R2" },
        { id: "L3", text: "Чудово.", window: [130, 160], roleId: "R1" },
      ],
      revisions: [],
    }, null, 2) + "\n");
    const driver = await app.restart({ HOME: home, XDG_DATA_HOME: data });
    let inspected = 0;

    // Delivery: the card, then both roles out into a file chosen in the save dialog.
    await openFromLibrary(driver, DIRECTOR);
    await shoot(driver, "exchange-card");
    await click(driver, "[data-test=exchange-out]");
    await waitIn(driver, sheet("out"));
    await click(driver, "[data-role=R2] input");
    await waitIn(driver, `document.querySelector("[data-test=out-count]").textContent === "3 lines"`);
    await waitIn(driver, `document.querySelector("[data-test=package-extension]")?.textContent.includes(".dubdesk")`);
    await shoot(driver, "exchange-out");
    await click(driver, "[data-test=exchange-save]");
    const rolesFile = join(files, "roles-out.dubdesk");
    await answerFileDialog("Save the roles to record", rolesFile);
    await status(driver, "Roles file saved: ", 120000);
    assert(existsSync(rolesFile), `no roles file: ${readdirSync(files)}`);

    // The library opens it as a new project, with the status that says so.
    await click(driver, "[data-test=back]");
    await waitIn(driver, `document.querySelector("[data-test=package]") && !document.querySelector("[data-test=package]").disabled`, 20000);
    await click(driver, "[data-test=package]");
    await waitIn(driver, menuEntry("Roles to record (.dubdesk)…"));
    await answerFileDialog(titled("Roles to record (.dubdesk)"), rolesFile);
    const opened = await status(driver, "Roles from “", 120000);
    assert(opened.endsWith(" are ready to record: 3 lines"), `status ${opened}`);
    const actor = await driver.run(`return window.__dubdeskFrame.appState.S.id;`);
    assert(actor !== DIRECTOR, `the roles file opened as ${actor}`);

    // The actor's takes (two lines), then the takes back from Delivery.
    mkdirSync(join(library, actor, "takes"), { recursive: true });
    writeTake(join(library, actor, "takes", "L1-t1.wav"), 440);
    writeTake(join(library, actor, "takes", "L2-t1.wav"), 550);
    await openFromLibrary(driver, actor);
    await waitIn(driver, `document.querySelector("[data-test=exchange-from]")?.textContent.startsWith("Roles from “")`);
    await click(driver, "[data-test=exchange-back]");
    await waitIn(driver, sheet("back"));
    await driver.run(`const field = document.querySelector("[data-test=back-author]"); field.value = "Ірина Коваль"; field.dispatchEvent(new Event("input"));`);
    await click(driver, "[data-test=back-all]");
    await waitIn(driver, `document.querySelector("[data-test=back-count]").textContent === "2 takes"`);
    await shoot(driver, "exchange-back");
    await click(driver, "[data-test=exchange-save]");
    const takesFile = join(files, "takes-back.dubdesk");
    await answerFileDialog("Save the takes for the director", takesFile);
    await status(driver, "Takes for the director saved: ", 60000);
    assert(existsSync(takesFile), `no takes file: ${readdirSync(files)}`);

    // The director imports them: matched to their lines, their metadata in session.json.
    await openFromLibrary(driver, DIRECTOR);
    await click(driver, "[data-test=exchange-in]");
    await waitIn(driver, menuEntry("From an exchange file…"));
    await answerFileDialog(titled("Takes from an exchange file (.dubdesk)"), takesFile);
    inspected++;
    await waitIn(driver, sheet("in"), 30000);
    const matched = await driver.run(`return [...document.querySelectorAll("[data-test=in-items] [data-item] select")].map((s) => s.value);`);
    assert(JSON.stringify(matched) === '["L1","L2"]', `matched ${JSON.stringify(matched)}`);
    await shoot(driver, "exchange-in");
    await click(driver, "[data-test=exchange-import]");
    const added = await status(driver, "Added 2 takes from ");
    assert(added === "Added 2 takes from Ірина Коваль", `status ${added}`);
    const session = await onDisk(folder, "session.json", (s) => Object.keys(s.takes ?? {}).length === 2, "the imported takes' metadata");
    const batches = Object.values(session.takes).map((meta) => meta.batch);
    assert(batches[0] && batches.every((batch) => batch === batches[0]), `batches ${JSON.stringify(session.takes)}`);
    assert(Object.values(session.takes).every((meta) => meta.author === "Ірина Коваль"), `authors ${JSON.stringify(session.takes)}`);

    // The status's action moves them to the trash.
    await waitIn(driver, statusAction("Remove the imported takes"));
    await status(driver, "2 imported takes moved to the trash");
    const trashed = readdirSync(join(folder, "takes", "trash")).filter((name) => name.endsWith(".wav")).sort();
    assert(JSON.stringify(trashed) === JSON.stringify(Object.keys(session.takes).sort()), `trash ${trashed}`);

    // A folder of WAV files by name: "L1 take" and "L3" find their lines, "L1-L2" none.
    const wavs = join(home, "wavs");
    mkdirSync(wavs);
    writeTake(join(wavs, "L1 take.wav"), 330);
    writeTake(join(wavs, "L3.wav"), 660);
    writeTake(join(wavs, "L1-L2.wav"), 770);
    const fromFolder = async () => {
      await click(driver, "[data-test=exchange-in]");
      await waitIn(driver, menuEntry("From a folder of WAVs…"));
      await answerFolderDialog("Folder of WAV takes", wavs);
      inspected++;
      await waitIn(driver, sheet("in"), 30000);
    };
    await fromFolder();
    const byName = await driver.run(`return [...document.querySelectorAll("[data-test=in-items] [data-item]")].map((row) => row.querySelector(".file").textContent + "=" + row.querySelector("select").value);`);
    assert(JSON.stringify(byName) === '["L1 take.wav=L1","L1-L2.wav=","L3.wav=L3"]', `by name ${JSON.stringify(byName)}`);
    await click(driver, "[data-test=exchange-import]");
    await status(driver, "Added 2 takes from the folder");
    const fresh = (s) => Object.values(s.takes ?? {}).filter((meta) => meta.batch && meta.batch !== batches[0]);
    await onDisk(folder, "session.json", (s) => fresh(s).length === 2, "the folder's takes");

    // Closing the sheet forgets its package: no token answers any more.
    await fromFolder();
    await click(driver, "[data-test=exchange-close]");
    await waitIn(driver, `!document.querySelector("[data-test=exchange-sheet]")`);
    await noTokenLeft(driver, inspected);
  }],
];
