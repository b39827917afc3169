// Who records: each person's devices and levels in the preferences, stored for the one
// leaving and restored for the one coming. "Me" is the person "".
import type { InputChoice, Person, Prefs } from "../state/prefs";

export const nameLimit = 40;

type PeoplePrefs = Pick<Prefs, "people" | "person" | "input" | "output" | "sceneOutput" | "fBed" | "guideDb" | "beepDb">;

const current = (prefs: PeoplePrefs, name: string): Person => ({
  name,
  input: prefs.input,
  output: prefs.output,
  sceneOutput: prefs.sceneOutput,
  fBed: prefs.fBed,
  guideDb: prefs.guideDb,
  beepDb: prefs.beepDb,
});

function store(prefs: PeoplePrefs): void {
  const record = current(prefs, prefs.person);
  const at = prefs.people.findIndex((p) => p.name === prefs.person);
  prefs.people = at < 0 ? [...prefs.people, record] : prefs.people.map((p, i) => (i === at ? record : p));
}

// The names the menu offers after "Me".
export const savedNames = (prefs: PeoplePrefs): string[] => prefs.people.map((p) => p.name).filter((name) => name !== "");

export interface Switched {
  input: InputChoice | null;
  output: string;
  changedInput: boolean;
  changedOutput: boolean;
}

// Makes `name` the current person, restoring their saved setup (a person never saved keeps
// the setup in use).
function restore(prefs: PeoplePrefs, name: string): Switched {
  const beforeInput = JSON.stringify(prefs.input);
  const beforeOutput = prefs.output;
  prefs.person = name;
  const saved = prefs.people.find((p) => p.name === name);
  if (saved) {
    const { input, output, sceneOutput, fBed, guideDb, beepDb } = saved;
    Object.assign(prefs, { input, output, sceneOutput, fBed, guideDb, beepDb });
  }
  return {
    input: prefs.input,
    output: prefs.output,
    changedInput: beforeInput !== JSON.stringify(prefs.input),
    changedOutput: beforeOutput !== prefs.output,
  };
}

// Stores the current person's setup and restores `name`'s.
export function switchPerson(prefs: PeoplePrefs, name: string): Switched {
  store(prefs);
  return restore(prefs, name);
}

// A new person with the current devices and levels; false for an empty or used name.
export function addPerson(prefs: PeoplePrefs, raw: string): boolean {
  const name = raw.trim().slice(0, nameLimit);
  if (!name || prefs.people.some((p) => p.name === name)) return false;
  store(prefs);
  prefs.people = [...prefs.people, current(prefs, name)];
  prefs.person = name;
  return true;
}

// Forgets the current person and goes back to "Me".
export function removePerson(prefs: PeoplePrefs): Switched | null {
  if (!prefs.person) return null;
  prefs.people = prefs.people.filter((p) => p.name !== prefs.person);
  return restore(prefs, "");
}
