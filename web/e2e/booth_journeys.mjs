// The booth window's frame, driven by its own command in the real window, checked against
// what a window manager (openbox, started for this journey) reports.
import { execFileSync, spawn } from "node:child_process";
import { assert, ipc } from "./page.mjs";

const TITLE = "Booth Frame";

// A property of the booth window as the window manager keeps it.
const xprop = (property) =>
  execFileSync("xprop", ["-name", TITLE, property], { encoding: "utf8" }).trim();
const wmState = () => xprop("_NET_WM_STATE");

const settle = () => new Promise((resolve) => setTimeout(resolve, 300));

// Full screen, maximizing and minimizing are the window manager's to carry out.
async function withWindowManager(journey) {
  const manager = spawn("openbox", [], { stdio: "ignore" });
  try {
    let running = false;
    for (let i = 0; i < 100 && !running; i++) {
      await settle();
      running = /window id/.test(execFileSync("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], { encoding: "utf8" }));
    }
    assert(running, "openbox did not start");
    await journey();
  } finally {
    manager.kill();
  }
}

export const boothJourneys = [
  ["the booth window opens undecorated, moves, goes full screen and back, minimizes, is dragged and reports its state", (driver) => withWindowManager(async () => {
    const main = await driver.current();
    const call = (name, args) => driver.run(`return (${ipc})(${JSON.stringify(name)}, ${JSON.stringify(args)});`);
    const before = await driver.windows();
    await call("shell:window:destroy", { label: "booth" });
    const opened = await call("shell:webview:create_window", {
      label: "booth", title: TITLE, width: 640, height: 400, decorations: false });
    assert(opened.status === 200, `booth window: ${JSON.stringify(opened)}`);
    let booth;
    for (let i = 0; i < 100 && !booth; i++) {
      booth = (await driver.windows()).find((handle) => !before.includes(handle));
      if (!booth) await settle();
    }
    assert(booth, "no booth window handle");

    await driver.switchTo(booth);
    const op = async (name) => {
      const answer = await call("booth_window", { op: name });
      assert(answer.status === 200, `${name}: ${JSON.stringify(answer)}`);
      return JSON.stringify(answer.body);
    };
    const normal = '{"full":false,"maximized":false}';
    assert(await op("state") === normal, "state");
    assert(xprop("_NET_FRAME_EXTENTS").endsWith("= 0, 0, 0, 0"), `frame ${xprop("_NET_FRAME_EXTENTS")}`);

    // Moved by the main window; the booth's own commands do not include moving.
    await driver.switchTo(main);
    await call("shell:window:set_position", { label: "booth", x: 120, y: 90 });
    await settle();
    const position = await call("shell:window:outer_position", { label: "booth" });
    assert(JSON.stringify(position.body) === '{"x":120,"y":90}', `position ${JSON.stringify(position.body)}`);
    await driver.switchTo(booth);

    assert(await op("fullscreen") === '{"full":true,"maximized":false}', "fullscreen");
    assert(wmState().includes("_NET_WM_STATE_FULLSCREEN"), `state ${wmState()}`);
    assert(await op("fullscreen") === '{"full":true,"maximized":false}', "fullscreen again");
    assert(await op("windowed") === normal, "windowed");
    assert(!wmState().includes("_NET_WM_STATE_FULLSCREEN"), `state ${wmState()}`);
    assert(await op("toggleMaximize") === '{"full":false,"maximized":true}', "maximize");
    assert(await op("toggleMaximize") === normal, "restore");

    assert(await op("minimize") === normal, "minimize");
    assert(wmState().includes("_NET_WM_STATE_HIDDEN"), `state ${wmState()}`);
    await driver.switchTo(main);
    await call("shell:window:set_focus", { label: "booth" });
    await settle();
    assert(!wmState().includes("_NET_WM_STATE_HIDDEN"), `state ${wmState()}`);
    await driver.switchTo(booth);

    // A drag is handed to the window manager, which moves the window with the pointer until
    // a button is released: once through the command, once by a real press on the title bar.
    const pointer = (...steps) => execFileSync("xdotool", steps.map(String));
    const boothAt = async () => {
      await driver.switchTo(main);
      const at = (await call("shell:window:outer_position", { label: "booth" })).body;
      await driver.switchTo(booth);
      return at;
    };
    const drag = async (from, dx, dy) => {
      for (let step = 1; step <= 10; step++) {
        pointer("mousemove", from.x + 200 + (step * dx) / 10, from.y + 18 + (step * dy) / 10);
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      pointer("mouseup", 1);
      let to;
      for (let i = 0; i < 50; i++) {
        to = await boothAt();
        if (to.x === from.x + dx && to.y === from.y + dy) return;
        await settle();
      }
      assert(false, `dragged from ${JSON.stringify(from)} by ${dx}, ${dy} to ${JSON.stringify(to)}`);
    };
    const start = await boothAt();
    pointer("mousemove", start.x + 200, start.y + 18);
    assert(await op("drag") === normal, "drag");
    await drag(start, 100, 50);
    const pressed = await boothAt();
    pointer("mousemove", pressed.x + 200, pressed.y + 18, "mousedown", 1);
    await new Promise((resolve) => setTimeout(resolve, 2000));  // its drag reaches the window manager
    await drag(pressed, -100, -50);

    // A close request goes to the window at once, also from full screen; the window is
    // gone before its page could read the answer, so the journey only sees it go.
    assert(await op("fullscreen") === '{"full":true,"maximized":false}', "fullscreen before close");
    await driver.run(`(${ipc})("booth_window", { op: "close" }); return null;`);
    await driver.switchTo(main);
    let labels;
    for (let i = 0; i < 50; i++) {
      labels = (await call("shell:window:list", {})).body;
      if (JSON.stringify(labels) === '["main"]') break;
      await settle();
    }
    assert(JSON.stringify(labels) === '["main"]', `windows ${JSON.stringify(labels)}`);
  })],
];
