// placeholder: replaced by the implementing branch
const notBuilt = (): never => {
  throw new Error("not built");
};

export const selectLine = (_index: number): void => notBuilt();
export const extendSelection = (_index: number): void => notBuilt();
export const extendBy = (_direction: 1 | -1): void => notBuilt();
export const stepTake = (_direction: 1 | -1): void => notBuilt();
export const currentTake = (): string | null => notBuilt();
