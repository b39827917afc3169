// The library and a project's script on a fresh library: choosing the library, importing a
// generated film (hidden, cancelled, then whole), a script from an SRT file through the
// native file dialog, an edit with undo and redo that survives a restart, a project without
// video, renaming and trashing. With DUBDESK_SCREENSHOTS naming a folder (docs/screenshots
// keeps the ones in the repository), each screen is shot there in both languages.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { prepareAppData } from "./app_data.mjs";
import { answerFileDialog, assert, shoot, waitIn } from "./page.mjs";

const click = (driver, selector) => driver.run(`document.querySelector(${JSON.stringify(selector)}).click();`);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const KEY = { end: "\uE010", enter: "\uE007" };
// Clicks the menu entry of that label; true once it was there.
const menuEntry = (label) => `(() => {
  const entry = [...document.querySelectorAll("[role=menu] button.entry")].find((b) => b.textContent.trim() === ${JSON.stringify(label)});
  entry?.click();
  return Boolean(entry);
})()`;

// A workbook of one sheet of text cells, written as the spreadsheet programs write one.
function writeXlsx(file, rows) {
  const strings = rows.flat();
  const escape = (t) => t.replace(/&/g, "&amp;").replace(/</g, "&lt;");
  const column = (i) => String.fromCharCode(65 + i);
  let k = 0;
  const sheet = rows.map((cells, r) => `<row r="${r + 1}">` + cells.map((_, c) => `<c r="${column(c)}${r + 1}" t="s"><v>${k++}</v></c>`).join("") + "</row>").join("");
  const rel = (id, type, target) => `<Relationship Id="${id}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/${type}" Target="${target}"/>`;
  const parts = {
    "[Content_Types].xml": `<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>`,
    "_rels/.rels": `<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${rel("rId1", "officeDocument", "xl/workbook.xml")}</Relationships>`,
    "xl/workbook.xml": `<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Script" sheetId="1" r:id="rId1"/></sheets></workbook>`,
    "xl/_rels/workbook.xml.rels": `<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${rel("rId1", "worksheet", "worksheets/sheet1.xml")}${rel("rId2", "sharedStrings", "sharedStrings.xml")}</Relationships>`,
    "xl/worksheets/sheet1.xml": `<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>${sheet}</sheetData></worksheet>`,
    "xl/sharedStrings.xml": `<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="${strings.length}" uniqueCount="${strings.length}">${strings.map((t) => `<si><t>${escape(t)}</t></si>`).join("")}</sst>`,
  };
  // The zip is made by Python's standard library, which the setup installs.
  execFileSync("python3", ["-c", "import json, sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n  [z.writestr(n, t) for n, t in json.load(sys.stdin).items()]", file],
    { input: JSON.stringify(parts) });
}

function makeFiles(folder) {
  mkdirSync(folder, { recursive: true });
  const film = join(folder, "winter-garden.mp4");
  // The film carries one text subtitle track of its own.
  const embedded = join(folder, "embedded.srt");
  writeFileSync(embedded, "1\n00:00:01,000 --> 00:00:02,000\nВбудований рядок.\n\n");
  execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=12",
    "-f", "lavfi", "-i", "sine=frequency=330:sample_rate=48000:duration=12", "-i", embedded, "-map", "0", "-map", "1", "-map", "2",
    "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-c:s", "mov_text", "-metadata:s:s:0", "language=ukr", film]);
  writeFileSync(join(folder, "script.csv"), "Number,Role,Start,End,Text\n3,Anna,00:00:05:00,00:00:06:00,Третій рядок\n4,Petro,00:00:07:00,00:00:08:00,Четвертий рядок\n");
  writeXlsx(join(folder, "script.xlsx"), [["Номер", "Роль", "Початок", "Кінець", "Текст"], ["5", "Anna", "00:00:09:00", "00:00:10:00", "П'ятий рядок"]]);
  writeFileSync(join(folder, "script.srt"), "1\n00:00:01,000 --> 00:00:02,500\nДобрий день.\n\n2\n00:00:03,000 --> 00:00:04,000\nЯк справи?\n\n");
  return film;
}

// Waits longer than one script may run, in steps.
async function waitLong(driver, expression, ms) {
  const until = Date.now() + ms;
  for (;;) {
    try {
      return await waitIn(driver, expression, 20000);
    } catch (error) {
      if (Date.now() > until) throw error;
    }
  }
}

const projectFolders = (library) => readdirSync(library).filter((name) => !name.startsWith("."));

async function importScript(driver, file, expectLines) {
  await click(driver, "[data-test=from-file]");
  await waitIn(driver, menuEntry("From a file…"));
  await answerFileDialog("Script", file);
  await waitIn(driver, `document.querySelector("[data-test=script-import]")`, 20000).catch(async (error) => {
    const status = await driver.run(`return document.querySelector(".status-bar, footer")?.textContent + " | " + document.querySelector(".banner")?.textContent;`);
    throw new Error(`${error.message}; status: ${status}`);
  });
  await waitIn(driver, `document.querySelectorAll("[data-test=import-lines] li").length === ${expectLines.length}`);
  const shown = await driver.run(`return [...document.querySelectorAll("[data-test=import-lines] li .text")].map((e) => e.textContent.trim());`);
  for (const text of expectLines) assert(shown.some((s) => s.startsWith(text)), `sheet lines ${JSON.stringify(shown)}`);
}

export const projectJourneys = [
  ["on a fresh library: import a film, import a script, edit, undo, restart, make a project without video, rename and trash", async (_driver, app) => {
    const home = mkdtempSync(join(tmpdir(), "dubdesk-fresh-"));
    const data = join(home, "data");
    const files = join(home, "files");
    const film = makeFiles(files);
    prepareAppData(data);
    // Without recent files the desktop's file chooser opens on a folder, where a typed
    // location is taken; with them it opens on the recent list, where typing searches.
    mkdirSync(join(home, ".config", "gtk-3.0"), { recursive: true });
    writeFileSync(join(home, ".config", "gtk-3.0", "settings.ini"), "[Settings]\ngtk-recent-files-enabled=false\n");
    let driver = await app.restart({ HOME: home, XDG_DATA_HOME: data });

    // No library yet: the place screen suggests one.
    await waitIn(driver, `document.querySelector("[data-test=library-place]")`, 20000);
    await shoot(driver, "library-place");
    await click(driver, "[data-test=keep-here]");
    await waitIn(driver, `document.querySelector("[data-test=library-empty]")`, 20000);
    const library = await driver.run(`return document.querySelector("[data-test=library-path]").textContent;`);
    assert(library === join(home, "Halvorne Dubdesk"), `library ${library}`);
    await shoot(driver, "library-empty");

    // The film: picked in the dialog, hidden while it imports, cancelled from its card's dialog.
    await click(driver, "[data-test=import-video-button]");
    await answerFileDialog("Video to dub", film);
    await waitLong(driver, `document.querySelector("[data-test=import-video] [data-track='0']")`, 30000);
    await waitLong(driver, `!document.querySelector("[data-test=import-video]").textContent.includes("listening")`, 60000);
    await shoot(driver, "import-video");
    await click(driver, "[data-test=import-go]");
    await waitIn(driver, `document.querySelector("[data-test=import-progress]")`);
    await click(driver, "[data-test=import-hide]");
    await waitIn(driver, `!document.querySelector("[data-test=import-video]") && document.querySelector("[data-test=import-card]")`, 20000);
    await click(driver, "[data-test=import-card]");
    await waitIn(driver, `document.querySelector("[data-test=import-progress]")`);
    await click(driver, "[data-test=import-cancel]");
    await waitIn(driver, `!document.querySelector("[data-test=import-video]") && !document.querySelector("[data-test=import-card]")`);
    await sleep(1000);
    assert(projectFolders(library).length === 0, `a cancelled import left ${projectFolders(library)}`);

    // Then the whole import, which opens the new project.
    await click(driver, "[data-test=import-video-button]");
    await answerFileDialog("Video to dub", film);
    await waitLong(driver, `document.querySelector("[data-test=import-go]") && !document.querySelector("[data-test=import-go]").disabled`, 60000);
    await click(driver, "[data-test=import-go]");
    await waitLong(driver, `document.querySelector("[data-test=markup-view]")`, 120000);
    await shoot(driver, "project-empty");

    // The import kept the film's subtitle track: "From file" offers it beside the file dialog.
    await click(driver, "[data-test=from-file]");
    await waitIn(driver, `[...document.querySelectorAll("[role=menu] button.entry")].some((b) => b.textContent.trim().startsWith("Subtitles from the video: MOV_TEXT"))`);
    await driver.run(`[...document.querySelectorAll("[role=menu] button.entry")].find((b) => b.textContent.trim().startsWith("Subtitles from the video")).click();`);
    await waitIn(driver, `[...document.querySelectorAll("[data-test=import-lines] li .text")].some((e) => e.textContent.trim() === "Вбудований рядок.")`, 20000);
    await click(driver, "[data-test=import-sheet-cancel]");
    await waitIn(driver, `!document.querySelector("[data-test=script-import]")`);

    // Scripts through the sheet: a subtitle file, then a table and a workbook appended to it.
    await importScript(driver, join(files, "script.srt"), ["Добрий день.", "Як справи?"]);
    // The subtitle reader names the columns itself, so there is no column-names tick to offer.
    await waitIn(driver, `!document.querySelector("[data-test=script-import] [data-test=header]")`);
    await shoot(driver, "script-import");
    await click(driver, "[data-test=import-apply]");
    await waitIn(driver, `!document.querySelector("[data-test=script-import]") && document.querySelectorAll("[data-line]").length === 2`);
    await importScript(driver, join(files, "script.csv"), ["Третій рядок", "Четвертий рядок"]);
    await waitIn(driver, `document.querySelector("[data-test=script-import] [data-test=header]") !== null`);
    // A cell edit from the keyboard, undone, and made again before applying.
    const editLast = async (value) => {
      await driver.run(`document.querySelector("[data-test=import-lines]").focus();`);
      await driver.press([KEY.end, KEY.enter]);
      await waitIn(driver, `document.activeElement?.dataset.test === "edit-text"`);
      await driver.run(`document.activeElement.value = ${JSON.stringify(value)}; document.activeElement.dispatchEvent(new Event("input"));`);
      await driver.press([KEY.enter]);
      await waitIn(driver, `[...document.querySelectorAll("[data-test=import-lines] li .text")].some((e) => e.textContent.trim() === ${JSON.stringify(value)})`);
    };
    await editLast("Четвертий рядок, виправлений");
    await click(driver, "[data-test=import-undo-edit]");
    await waitIn(driver, `[...document.querySelectorAll("[data-test=import-lines] li .text")].some((e) => e.textContent.trim() === "Четвертий рядок")`);
    await editLast("Четвертий рядок, виправлений");
    await click(driver, "[data-test=import-apply]");
    await waitIn(driver, `!document.querySelector("[data-test=script-import]") && document.querySelectorAll("[data-line]").length === 4`);
    await importScript(driver, join(files, "script.xlsx"), ["П'ятий рядок"]);
    await click(driver, "[data-test=import-apply]");
    await waitIn(driver, `!document.querySelector("[data-test=script-import]") && document.querySelectorAll("[data-line]").length === 5`);
    // An edit of the first line in the Spotting workspace's line editor, undone and redone from the keyboard; it reaches the disk.
    await click(driver, "[data-tab=markup]");
    await waitIn(driver, `document.querySelector("[data-test=markup-view] [data-line]")`);
    await click(driver, "[data-test=markup-view] [data-line]");
    const lineText = `document.querySelector("[data-test=markup-view] [data-test=line-text]")`;
    await waitIn(driver, `${lineText}?.value === "Добрий день."`);
    await driver.run(`const input = ${lineText};
      input.focus(); input.value = "Добрий вечір."; input.dispatchEvent(new Event("input"));`);
    const edited = () => driver.run(`return ${lineText}.value;`);
    await driver.run(`document.activeElement.blur();`);
    await driver.run(`document.dispatchEvent(new KeyboardEvent("keydown", { key: "z", code: "KeyZ", ctrlKey: true, bubbles: true }));`);
    await waitIn(driver, `${lineText}.value === "Добрий день."`);
    await driver.run(`document.dispatchEvent(new KeyboardEvent("keydown", { key: "Z", code: "KeyZ", ctrlKey: true, shiftKey: true, bubbles: true }));`);
    await waitIn(driver, `${lineText}.value === "Добрий вечір."`);
    assert((await edited()) === "Добрий вечір.", "redo");
    await shoot(driver, "project-lines");
    const [id] = projectFolders(library);
    const onDisk = () => JSON.parse(readFileSync(join(library, id, "script.json"), "utf8")).lines.map((l) => l.text);
    for (let i = 0; i < 100 && !onDisk().includes("Добрий вечір."); i++) await sleep(100);
    assert(onDisk().includes("Добрий вечір.") && onDisk().length === 5, `script on disk ${JSON.stringify(onDisk())}`);
    assert(onDisk().includes("Четвертий рядок, виправлений"), `the sheet's cell edit is not on disk: ${JSON.stringify(onDisk())}`);

    // After a restart the edit is on disk and on screen.
    driver = await app.restart({ HOME: home, XDG_DATA_HOME: data });
    await waitIn(driver, `document.querySelector("[data-project]")`, 20000);
    await click(driver, `[data-project="${id}"]`);
    // The workspace it reopens in is the stored preference, which may not have reached the
    // disk before the restart.
    await waitIn(driver, `document.querySelector("[data-tab=markup]")`, 20000);
    await click(driver, "[data-tab=markup]");
    await waitIn(driver, `[...document.querySelectorAll("[data-test=markup-view] [data-line] [data-test=row-text]")].some((e) => e.textContent.trim() === "Добрий вечір.")`, 20000);
    await click(driver, "[data-test=back]");

    // A project without video.
    await waitIn(driver, `document.querySelector("[data-test=no-video]")`);
    await click(driver, "[data-test=no-video]");
    await driver.run(`for (const [name, value] of [["no-video-name", "Радіоп'єса"], ["no-video-length", "2:30"]]) {
      const input = document.querySelector("[data-test=" + name + "]"); input.value = value; input.dispatchEvent(new Event("input")); }`);
    await click(driver, "[data-test=no-video-create]");
    await waitIn(driver, `document.querySelector("[data-test=markup-view]")`, 20000);
    await click(driver, "[data-test=back]");
    await waitIn(driver, `document.querySelectorAll("[data-project]").length === 2`, 20000);
    await shoot(driver, "library");

    // Rename the film's project, then move it to the library's trash.
    await driver.run(`document.querySelector('[data-project="${id}"] [data-test=card-actions]').click();`);
    await waitIn(driver, `[...document.querySelectorAll(".menu .entry")].find((b) => b.textContent.includes("Rename"))`);
    await driver.run(`[...document.querySelectorAll(".menu .entry")].find((b) => b.textContent.includes("Rename")).click();`);
    await waitIn(driver, `document.querySelector("[data-test=rename-title]")`);
    await driver.run(`const input = document.querySelector("[data-test=rename-title]"); input.value = "Сад узимку";
      input.dispatchEvent(new Event("input")); input.form.requestSubmit();`);
    await waitIn(driver, `document.querySelector('[data-project="${id}"] [data-test=card-title]')?.textContent === "Сад узимку"`);
    assert(JSON.parse(readFileSync(join(library, id, "project.json"), "utf8")).title === "Сад узимку", "renamed on disk");
    await driver.run(`document.querySelector('[data-project="${id}"] [data-test=card-actions]').click();`);
    await waitIn(driver, `[...document.querySelectorAll(".menu .entry")].find((b) => b.textContent.includes("trash"))`);
    await driver.run(`[...document.querySelectorAll(".menu .entry")].find((b) => b.textContent.includes("trash")).click();`);
    await waitIn(driver, `document.querySelector("[data-test=confirm-ok]")`);
    await driver.run(`document.querySelector("[data-test=confirm-ok]").click();`);
    await waitIn(driver, `!document.querySelector('[data-project="${id}"]')`, 20000);
    assert(!projectFolders(library).includes(id) && readdirSync(join(library, ".trash")).some((n) => n.startsWith(id)), "trashed on disk");
  }],
];
