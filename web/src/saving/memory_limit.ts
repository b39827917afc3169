// placeholder: replaced by the implementing branch
export function memoryFullMb(): number | null {
  throw new Error("not built");
}
