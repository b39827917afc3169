// The version, short commit id and date of this build, fixed when the page is built.
declare module "virtual:build-info" {
  export const buildInfo: { version: string; commit: string; date: string };
}
