// A small WebDriver client over fetch for WebKitWebDriver, which starts the application
// itself from the capabilities.
import { spawn } from "node:child_process";
import { createServer } from "node:net";

const freePort = () =>
  new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function request(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = await response.json();
  if (!response.ok) throw new Error(`${method} ${path}: ${answer.value?.error}: ${answer.value?.message}`);
  return answer.value;
}

export class WebDriver {
  static async start({ driver, binary, args, env }) {
    const port = await freePort();
    // Its own process group, so the application it starts goes with it; its output is
    // copied through our pipes, so nothing left behind holds the test runner's.
    const child = spawn(driver, [`--port=${port}`, "--host=127.0.0.1"], {
      env,
      stdio: ["ignore", "pipe", "pipe"],
      detached: true,
    });
    child.stdout.pipe(process.stdout);
    child.stderr.pipe(process.stderr);
    const base = `http://127.0.0.1:${port}`;
    for (let i = 0; ; i++) {
      try {
        if ((await fetch(`${base}/status`)).ok) break;
      } catch {
        if (i > 100) throw new Error("the WebDriver did not start");
      }
      await sleep(100);
    }
    // The driver starts the program as it makes the session.
    const launched = Date.now();
    const session = await request(base, "POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args } } },
    });
    return new WebDriver(base, session.sessionId, child, launched);
  }

  constructor(base, id, child, launched) {
    this.base = base;
    this.id = id;
    this.child = child;
    // When the program was started, in epoch milliseconds.
    this.launched = launched;
  }

  command(method, path, body) {
    return request(this.base, method, `/session/${this.id}${path}`, body);
  }

  // Runs a script in the current window: `body` of an async function, with `args`. A failure
  // comes back with its message and its stack, as WebKit's stacks do not hold the message.
  run(body, ...args) {
    return this.command("POST", "/execute/async", {
      script: `const done = arguments[arguments.length - 1];
        (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1))
          .then((value) => done({ value }),
            (error) => done({ error: String(error) + (error && error.stack ? "\\n" + error.stack : "") }));`,
      args,
    }).then((answer) => {
      if (answer.error) throw new Error(answer.error);
      return answer.value;
    });
  }

  windows() {
    return this.command("GET", "/window/handles");
  }

  current() {
    return this.command("GET", "/window");
  }

  switchTo(handle) {
    return this.command("POST", "/window", { handle });
  }

  // The first element matching a selector: its WebDriver reference.
  find(css) {
    return this.command("POST", "/element", { using: "css selector", value: css });
  }

  // Real pointer and key input through the window.
  actions(actions) {
    return this.command("POST", "/actions", { actions });
  }

  async pointTo(css) {
    const element = await this.find(css);
    await this.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" },
      actions: [{ type: "pointerMove", origin: element, x: 0, y: 0, duration: 0 }] }]);
  }

  async pointAt(x, y) {
    await this.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" },
      actions: [{ type: "pointerMove", origin: "viewport", x, y, duration: 0 }] }]);
  }

  async click(css) {
    const element = await this.find(css);
    await this.command("POST", `/element/${Object.values(element)[0]}/click`, {});
  }

  // Presses keys in order; a key of `held` (WebDriver key codes) stays down over the rest.
  async press(keys, held = []) {
    const down = held.map((value) => ({ type: "keyDown", value }));
    const up = held.map((value) => ({ type: "keyUp", value })).reverse();
    const strokes = [...keys].flatMap((value) => [{ type: "keyDown", value }, { type: "keyUp", value }]);
    await this.actions([{ type: "key", id: "keyboard", actions: [...down, ...strokes, ...up] }]);
  }

  screenshot() {
    return this.command("GET", "/screenshot");
  }

  async quit() {
    await this.command("DELETE", "").catch(() => {});
    const group = -this.child.pid;
    const signal = (name) => {
      try {
        process.kill(group, name);
      } catch {
        // the group is gone already
      }
    };
    signal("SIGTERM");
    await sleep(1000);
    signal("SIGKILL");
  }
}
