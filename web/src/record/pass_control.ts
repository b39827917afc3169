// placeholder: replaced by the implementing branch
export function idleStatus(): void {
  throw new Error("not built");
}
