// placeholder: replaced by the implementing branch
export function beatSeconds(): number {
  throw new Error("not built");
}
export function prerollSeconds(): number {
  throw new Error("not built");
}
export function runCovers(): never {
  throw new Error("not built");
}
export function nextTakeNumber(_lineId: string): number {
  throw new Error("not built");
}
