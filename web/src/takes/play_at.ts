// Listening to a moment of a take: the take alone from just before it.
import { playTake } from "../playback/playback";

export const playAt = (file: string, t: number): Promise<void> => playTake(file, false, Math.max(0, t - 0.3));
