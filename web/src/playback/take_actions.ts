// placeholder: replaced by the implementing branch
const notBuilt = (): never => {
  throw new Error("not built");
};

export const toggleStar = (_file: string): void => notBuilt();
export const rate = (_file: string, _n: number): void => notBuilt();
export const setNote = (_file: string, _text: string): void => notBuilt();
export const nudge = (_file: string, _delta: number, _undoKey?: string): void => notBuilt();
export const resetNudge = (_file: string): void => notBuilt();
export const trashTake = (_file: string): Promise<void> => notBuilt();
export const restoreTake = (_file: string): Promise<void> => notBuilt();
export const trashedParts = (_file: string): string[] => notBuilt();
export const restoreParts = (_file: string): Promise<void> => notBuilt();
