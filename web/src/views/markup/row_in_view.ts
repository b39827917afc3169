// Scrolls a list of fixed-height rows so that one row is fully in view.
export function rowIntoView(box: HTMLElement, row: number, rowHeight: number): void {
  if (row < 0) return;
  if (row * rowHeight < box.scrollTop) box.scrollTop = row * rowHeight;
  else if ((row + 1) * rowHeight > box.scrollTop + box.clientHeight) box.scrollTop = (row + 1) * rowHeight - box.clientHeight;
}
