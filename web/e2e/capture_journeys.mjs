// The capture stream in the real window: the private sound server's pipe source, fed known
// samples, reaches the page through the blocks channel exactly and in order, with its levels
// beside them, once the page takes the samples.
import { assert, ipc, waitIn } from "./page.mjs";
import { feedPipe } from "./pipe_source.mjs";

const CHANNEL = 9001;
const SENT = 48000;  // one second of mono samples

// In the page: every message of the channel, by sequence number, decoded as the blocks are
// laid out (the levels and the loss message by their kind and epoch).
const collect = `
  window.__capture = [];
  window.__dubdesk.attach((kind, id, seq, batch) => {
    if (kind === "channel" && id === ${CHANNEL}) batch.forEach((base64, i) => (window.__capture[seq + i] = base64));
  });`;
const summary = `
  const messages = window.__capture.map((b64) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const view = new DataView(bytes.buffer);
    const kind = view.getUint32(0, true);
    if (kind !== 1) return { kind, epoch: view.getUint32(4, true) };
    const frames = view.getUint32(16, true);
    return { kind, epoch: view.getUint32(4, true), rate: view.getUint32(8, true),
             channels: view.getUint16(12, true), gap: view.getUint16(14, true), frames,
             f0: view.getFloat64(20, true), host: view.getFloat64(28, true),
             samples: new Float32Array(bytes.buffer, 36, frames) };
  });
  const received = messages.flatMap((m) => (m.samples ? [...m.samples] : []));
  let mismatch = -1;
  for (let i = 0; i < ${SENT} && mismatch < 0; i++) {
    if (received[i] !== Math.fround(((i % 4093) + 1) / 8192)) mismatch = i;
  }
  let next = 0, ordered = true;
  for (const m of messages.filter((m) => m.kind === 1)) {
    ordered &&= m.f0 >= next;
    next = m.f0 + m.frames;
  }
  const first = messages.find((m) => m.kind === 1);
  return { count: received.length, mismatch, ordered, holes: window.__capture.length - messages.length,
           kinds: [...new Set(messages.map((m) => m.kind))].sort(), epochs: [...new Set(messages.map((m) => m.epoch))],
           first: first && { f0: first.f0, gap: first.gap, rate: first.rate, channels: first.channels, host: first.host } };`;

export const captureJourneys = [
  ["the capture delivers the pipe source's exact samples in order through the channel to the page", async (driver) => {
    const call = (name, args) => driver.run(`return (${ipc})(${JSON.stringify(name)}, ${JSON.stringify(args)});`);
    await driver.run(collect);
    const clock = await call("audio_clock", {});
    const opened = await call("audio_open", { device: null, blocks: { __channel__: CHANNEL } });
    try {
      assert(opened.status === 200, `audio_open: ${JSON.stringify(opened)}`);
      const { epoch, id, label, channels, rate, server } = opened.body;
      assert(JSON.stringify({ id, label, channels, rate, server }) ===
        '{"id":"pulse:rig_pipe","label":"Rig Pipe Microphone","channels":1,"rate":48000,"server":"PulseAudio"}', `opened ${JSON.stringify(opened.body)}`);
      const taken = await call("audio_samples", { epoch, seq: 1, on: true });
      assert(taken.status === 200 && taken.body === true, `audio_samples: ${JSON.stringify(taken)}`);
      await feedPipe(SENT);
      await waitIn(driver, `(() => { ${summary} })().count >= ${SENT}`, 20000);
      const closed = await call("audio_close", { epoch });
      assert(closed.status === 200 && closed.body === null, `audio_close: ${JSON.stringify(closed)}`);
      const seen = await driver.run(summary);
      assert(seen.mismatch === -1 && seen.ordered && seen.holes === 0, `received ${JSON.stringify(seen)}`);
      assert(JSON.stringify(seen.kinds) === "[1,3]" && JSON.stringify(seen.epochs) === `[${epoch}]`, `messages ${JSON.stringify(seen)}`);
      assert(seen.first.f0 === 0 && seen.first.gap === 0 && seen.first.rate === 48000 && seen.first.channels === 1, `first ${JSON.stringify(seen.first)}`);
      // Stamped on the audio clock, after it was read.
      assert(seen.first.host > clock.body - 1000, `host ${seen.first.host} against the clock ${clock.body}`);
    } finally {
      // The page's own channel and event sink come back with a reload.
      await driver.run("setTimeout(() => location.reload(), 0); return null;");
      let back = false;
      for (let i = 0; i < 100 && !back; i++) {
        await new Promise((r) => setTimeout(r, 200));
        back = await driver.run(`return window.__capture === undefined && !!document.querySelector(".title-bar .name");`).catch(() => false);
      }
      assert(back, "the main page did not come back after the capture journey");
    }
  }],
];
