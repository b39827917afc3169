// The page's side of the desktop shell: command calls, events, ordered channels and window
// operations. Every native call goes through here. Plain JavaScript, so that the shell's
// own tests can serve it to their test page unbuilt.
//
// Wire form (the shell's ipc scheme): POST ipc://localhost/NAME
//   JSON call: Content-Type application/json, body = the arguments object.
//   Raw call:  Content-Type application/octet-stream, body = the bytes, plus "x-" headers.
//   Reply: 200 application/json = the result; 200 with another type = raw bytes;
//          400 application/json = the failure (an error object, or a text of the shell).
// Pushes from the shell arrive through window.__dubdesk, which the shell injects at
// document start with the window's label, the platform and the media base address.

const native = window.__dubdesk;

export const windowLabel = native.label;
export const platform = native.platform;
export const mediaBase = native.mediaBase;

const IPC = "ipc://localhost/";

async function post(name, body, headers) {
  const response = await fetch(IPC + name, { method: "POST", headers, body });
  if (response.status === 200) {
    if (response.headers.get("content-type") === "application/json") return response.json();
    return response.arrayBuffer();
  }
  const text = await response.text();
  let failure;
  try {
    failure = JSON.parse(text);
  } catch {
    failure = text;
  }
  throw failure;
}

// Calls a command with a JSON object of arguments; resolves with its JSON result and
// rejects with its failure value (an error object {code, params} or a text).
export function invoke(name, args = {}) {
  return post(name, JSON.stringify(args), { "Content-Type": "application/json" });
}

// Calls a command with a raw body (ArrayBuffer, typed array or Blob) and "x-" headers.
export function invokeRaw(name, body, headers = {}) {
  return post(name, body, { ...headers, "Content-Type": "application/octet-stream" });
}

// Events.
const listeners = new Map();  // event name → Set of handlers

function deliverEvent(event, payload) {
  const handlers = listeners.get(event);
  if (handlers) for (const handler of [...handlers]) handler(payload);
}

// Subscribes to a native event; resolves with a function that ends the subscription.
export async function listen(event, handler) {
  let handlers = listeners.get(event);
  const first = !handlers;
  if (first) {
    handlers = new Set();
    listeners.set(event, handlers);
  }
  handlers.add(handler);
  if (first) await invoke("shell:event:listen", { event });
  return async () => {
    handlers.delete(handler);
    if (handlers.size === 0 && listeners.get(event) === handlers) {
      listeners.delete(event);
      await invoke("shell:event:unlisten", { event });
    }
  };
}

// Sends an event to the window with this label (for example "booth:scene" to "booth").
/** @param {string} label @param {string} event @param {unknown} [payload] */
export function emitTo(label, event, payload = null) {
  return invoke("shell:event:emit_to", { label, event, payload });
}

// Channels: passed as a command argument; the native side's messages reach onmessage as
// ArrayBuffers in the order sent, early ones held back until the gap is filled.
const channels = new Map();
let nextChannel = 1;

export class Channel {
  /** @param {((message: ArrayBuffer) => void) | null} onmessage */
  constructor(onmessage = null) {
    this.id = nextChannel++;
    this.onmessage = onmessage;
    this.next = 0;
    this.early = new Map();
    channels.set(this.id, this);
  }

  toJSON() {
    return { __channel__: this.id };
  }
}

function decodeBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes.buffer;
}

// The shell hands over every message that waited, from `seq` on, in one call.
function deliverChannel(id, seq, batch) {
  const channel = channels.get(id);
  if (!channel) return;
  batch.forEach((base64, i) => channel.early.set(seq + i, decodeBase64(base64)));
  while (channel.early.has(channel.next)) {
    const message = channel.early.get(channel.next);
    channel.early.delete(channel.next);
    channel.next++;
    if (channel.onmessage) channel.onmessage(message);
  }
}

native.attach((kind, ...rest) => {
  if (kind === "event") deliverEvent(...rest);
  else if (kind === "channel") deliverChannel(...rest);
});

// Windows.
export class AppWindow {
  constructor(label) {
    this.label = label;
  }

  #op(name, args = {}) {
    return invoke(`shell:window:${name}`, { label: this.label, ...args });
  }

  close() { return this.#op("close"); }  // asks the window's close guard first
  destroy() { return this.#op("destroy"); }
  show() { return this.#op("show"); }
  minimize() { return this.#op("minimize"); }
  toggleMaximize() { return this.#op("toggle_maximize"); }
  isMaximized() { return this.#op("is_maximized"); }
  isFullscreen() { return this.#op("is_fullscreen"); }
  setFullscreen(on) { return this.#op("set_fullscreen", { on }); }
  innerSize() { return this.#op("inner_size"); }
  outerPosition() { return this.#op("outer_position"); }
  setPosition(x, y) { return this.#op("set_position", { x, y }); }
  setSize(width, height) { return this.#op("set_size", { width, height }); }
  setFocus() { return this.#op("set_focus"); }
  startDragging() { return this.#op("start_dragging"); }
  currentMonitor() { return this.#op("current_monitor"); }

  #on(event, handler) {
    return listen(`shell:window:${event}`, (payload) => {
      if (payload.label === this.label) handler(payload);
    });
  }

  onResized(handler) { return this.#on("resized", handler); }
  onMoved(handler) { return this.#on("moved", handler); }
  onDestroyed(handler) { return this.#on("destroyed", handler); }

  // The current window only: every close request runs the guard, and the window closes
  // only when it resolves to true.
  onCloseRequested(guard) {
    return this.#on("close-requested", async () => {
      if (await guard()) await this.destroy();
    });
  }
}

export const currentWindow = new AppWindow(windowLabel);

// Opens a web view window on a page of the application (options: path, title, width,
// height, minWidth, minHeight, x, y, center, resizable, decorations, visible, focus,
// fullscreen, theme, background).
export async function createWindow(label, options = {}) {
  await invoke("shell:webview:create_window", { ...options, label });
  return new AppWindow(label);
}

export function monitors() {
  return invoke("shell:window:monitors");
}

export function windowLabels() {
  return invoke("shell:window:list");
}
