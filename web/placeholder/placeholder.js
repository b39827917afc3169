import { currentWindow, windowLabel } from "/bridge.js";

document.getElementById("label").textContent = `"${windowLabel}"`;
document.getElementById("minimize").addEventListener("click", () => currentWindow.minimize());
document.getElementById("maximize").addEventListener("click", () => currentWindow.toggleMaximize());
document.getElementById("close").addEventListener("click", () => currentWindow.close());
const bar = document.getElementById("bar");
bar.addEventListener("mousedown", (event) => {
  if (event.button !== 0 || event.target.closest("button")) return;
  if (event.detail === 2) currentWindow.toggleMaximize();
  else currentWindow.startDragging();
});
