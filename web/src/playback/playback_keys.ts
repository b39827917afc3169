// The Record view's playback and take commands on the keyboard. "Ready": no take is being
// recorded or saved and the current line exists.
import { setAction, type Action } from "../keys/command_table";
import { currentTake, extendBy, stepLine, stepTake } from "./navigation";
import { pageLines, playScene, playTake, seekFilm, toggleFilm } from "./playback";
import { nudge, pick, rate, trashTake } from "./take_actions";
import { playbackServices as services } from "./services";

const app = () => services().app;
const openProject = () => services().store.project;

const ready = () => !services().takeBusy() && openProject()?.script.lines[app().lineIx] !== undefined;
const withTake = (run: (file: string) => void): Action => ({
  run: () => {
    const file = currentTake();
    if (file !== null) run(file);
  },
  when: () => ready() && currentTake() !== null,
});
const nudgeFrames = (frames: number) => withTake((file) => void nudge(file, frames / (openProject()?.fps ?? 25)));
const whenReady = (run: () => void): Action => ({ run, when: ready });

function chooseAndGoOn(file: string): void {
  pick(file);
  if (services().prefs.autoAdvance) stepLine(1);
}

export function registerPlaybackKeys(): void {
  const actions: [string, Action][] = [
    ["rec.play", withTake((file) => void playTake(file, false))],
    ["rec.playPic", withTake((file) => void playTake(file, true))],
    ...[1, 2, 3, 4, 5].map((n): [string, Action] => [`rec.rate.${n}`, withTake((file) => rate(file, n))]),
    ["rec.nudgeBack", nudgeFrames(-1)],
    ["rec.nudgeFwd", nudgeFrames(1)],
    ["rec.nudgeBack10", nudgeFrames(-10)],
    ["rec.nudgeFwd10", nudgeFrames(10)],
    ["rec.next", whenReady(() => stepLine(1))],
    ["rec.prev", whenReady(() => stepLine(-1))],
    ["rec.extendNext", whenReady(() => extendBy(1))],
    ["rec.extendPrev", whenReady(() => extendBy(-1))],
    ["rec.takeDown", whenReady(() => stepTake(1))],
    ["rec.takeUp", whenReady(() => stepTake(-1))],
    ["rec.film", whenReady(toggleFilm)],
    ["rec.scene", whenReady(() => void playScene())],
    ["rec.home", whenReady(() => seekFilm(0))],
    ["rec.end", whenReady(() => seekFilm(Infinity))],
    ["rec.pageNext", whenReady(() => pageLines(1))],
    ["rec.pagePrev", whenReady(() => pageLines(-1))],
    ["rec.trash", withTake((file) => void trashTake(file))],
    ["rec.choose", withTake(chooseAndGoOn)],
  ];
  for (const [id, action] of actions) setAction(id, action);
}
