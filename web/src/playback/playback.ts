// placeholder: replaced by the implementing branch
const notBuilt = (): never => {
  throw new Error("not built");
};

export const stopPlayback = (): void => notBuilt();
export const playTake = (_file: string, _withPicture: boolean, _offset?: number): Promise<void> => notBuilt();
export const playUrl = (_url: string, _key: string, _label: string, _offset?: number): Promise<void> => notBuilt();
export const playScene = (): Promise<void> => notBuilt();
export const playFilm = (_at?: number): Promise<void> => notBuilt();
export const toggleFilm = (): void => notBuilt();
export const seekFilm = (_t: number): void => notBuilt();
export const pageLines = (_direction: 1 | -1): void => notBuilt();
export const playCue = (_lineId: string): Promise<void> => notBuilt();
export const nowPosition = (): number => notBuilt();
export const playProgress = (_key: string): number | null => notBuilt();
export const cuePicture = (): void => notBuilt();
export const onStopPlayback = (_hook: () => void): void => notBuilt();
