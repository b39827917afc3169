// Takes through the real window: a page encodes a 48 kHz 24-bit WAV and uploads it with
// save_take as a raw body with its headers; a refused upload goes to the spool and back.
import { createHash } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { assert } from "./page.mjs";

const CAPTURE = "0f3c2a9e-1111-4222-8333-444455556666";
const REFUSED = "0f3c2a9e-2222-4222-8333-444455556666";
const DROPPED = "0f3c2a9e-3333-4222-8333-444455556666";

// A page function that encodes a tone (0.5 s unless told) as a mono 24-bit WAV at 48 kHz and
// posts it to the command with the headers (values percent-encoded as the recorder sends them).
export const upload = `async (name, headers, seconds = 0.5) => {
  const n = Math.round(48000 * seconds), view = new DataView(new ArrayBuffer(44 + 3 * n));
  const tag = (at, text) => [...text].forEach((c, i) => view.setUint8(at + i, c.charCodeAt(0)));
  tag(0, "RIFF"); view.setUint32(4, 36 + 3 * n, true); tag(8, "WAVEfmt ");
  view.setUint32(16, 16, true); view.setUint16(20, 1, true); view.setUint16(22, 1, true);
  view.setUint32(24, 48000, true); view.setUint32(28, 144000, true);
  view.setUint16(32, 3, true); view.setUint16(34, 24, true); tag(36, "data"); view.setUint32(40, 3 * n, true);
  for (let i = 0; i < n; i++) {
    const v = Math.round(Math.sin(2 * Math.PI * 440 * i / 48000) * 0.25 * 8388607);
    view.setUint8(44 + 3 * i, v & 255); view.setUint8(45 + 3 * i, (v >> 8) & 255); view.setUint8(46 + 3 * i, (v >> 16) & 255);
  }
  const encoded = Object.fromEntries(Object.entries(headers).map(([k, v]) => [k, k === "x-capture" ? v : encodeURIComponent(v)]));
  const r = await fetch("ipc://localhost/" + name, { method: "POST",
    headers: { "Content-Type": "application/octet-stream", ...encoded }, body: view.buffer });
  const text = await r.text();
  let body; try { body = JSON.parse(text); } catch { body = text; }
  return { status: r.status, body };
}`;

const call = (driver, name, args) =>
  driver.run(`return fetch("ipc://localhost/${name}", { method: "POST",
    headers: { "Content-Type": "application/json" }, body: ${JSON.stringify(JSON.stringify(args))} })
    .then(async (r) => ({ status: r.status, body: JSON.parse(await r.text()) }));`);

const takeHeaders = (line, capture) => ({
  "x-project": "e2e-film", "x-line": line, "x-capture": capture,
  "x-meta": JSON.stringify({ rate: 48000, note: "première", clock: "none" }),
});

export const takeJourneys = (project) => [
  ["a page uploads a 24-bit take with save_take and it lands in takes/ with its figures", async (driver) => {
    writeFileSync(join(project, "script.json"), JSON.stringify({ lines: [{ id: "L1", text: "Hello" }] }) + "\n");
    const saved = await driver.run(`return (${upload})("save_take", ${JSON.stringify(takeHeaders("L1", CAPTURE))});`);
    assert(saved.status === 200, `save_take: ${JSON.stringify(saved)}`);
    assert(saved.body.file === "L1-t1.wav" && saved.body.seconds === 0.5, `reply ${JSON.stringify(saved.body)}`);
    const wav = readFileSync(join(project, "takes", "L1-t1.wav"));
    const entry = JSON.parse(readFileSync(join(project, "session.json"), "utf8")).takes["L1-t1.wav"];
    assert(entry.digest === createHash("sha1").update(wav).digest("hex"), `digest ${entry.digest}`);
    assert(entry.qc?.v === 3 && entry.qc.clipped === 0 && typeof entry.qc.floor === "number", `qc ${JSON.stringify(entry.qc)}`);
    assert(entry.note === "première" && entry.capture === CAPTURE, `entry ${JSON.stringify(entry)}`);
  }],

  ["a refused upload is spooled, listed, saved from the spool, and another one dropped", async (driver) => {
    const refused = await driver.run(`return (${upload})("save_take", ${JSON.stringify(takeHeaders("L2", REFUSED))});`);
    assert(refused.status !== 200 && refused.body.code === "take.lineMissing", `refused ${JSON.stringify(refused)}`);
    for (const capture of [REFUSED, DROPPED]) {
      const headers = { ...takeHeaders("L2", capture), "x-title": "E2E film", "x-error": JSON.stringify(refused.body) };
      const spooled = await driver.run(`return (${upload})("spool_take", ${JSON.stringify(headers)});`);
      assert(spooled.status === 200 && spooled.body.capture === capture && spooled.body.secs === 0.5,
        `spool_take: ${JSON.stringify(spooled)}`);
    }
    const listed = await call(driver, "list_spool", {});
    assert(listed.status === 200 && listed.body.length === 2, `list_spool: ${JSON.stringify(listed)}`);
    writeFileSync(join(project, "script.json"),
      JSON.stringify({ lines: [{ id: "L1", text: "Hello" }, { id: "L2", text: "Again" }] }) + "\n");
    const saved = await call(driver, "save_spooled", { capture: REFUSED });
    assert(saved.status === 200 && saved.body.file === "L2-t1.wav", `save_spooled: ${JSON.stringify(saved)}`);
    const dropped = await call(driver, "drop_spool", { capture: DROPPED });
    assert(dropped.status === 200 && dropped.body === null, `drop_spool: ${JSON.stringify(dropped)}`);
    const after = await call(driver, "list_spool", {});
    assert(after.status === 200 && after.body.length === 0, `list_spool after: ${JSON.stringify(after)}`);
  }],
];
