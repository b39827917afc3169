// The keyboard of a row of tabs or buttons: the arrows step round, Home and End go to the
// ends; any other key moves nothing.
export function indexAfterKey(count: number, at: number, key: string): number | null {
  if (count <= 0) return null;
  switch (key) {
    case "ArrowRight":
    case "ArrowDown":
      return (at + 1) % count;
    case "ArrowLeft":
    case "ArrowUp":
      return (at - 1 + count) % count;
    case "Home":
      return 0;
    case "End":
      return count - 1;
    default:
      return null;
  }
}
