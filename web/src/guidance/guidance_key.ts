// The window's guidance, handed to the views that run it (the Interface tab's level buttons).
import type { InjectionKey } from "vue";
import type { Guidance } from "./guidance";

export const guidanceKey: InjectionKey<Guidance> = Symbol("guidance");
