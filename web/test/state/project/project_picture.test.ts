import { describe, expect, it } from "vitest";
import { studioUrl } from "../../../src/bridge/studio_url";
import type { OpenProject } from "../../../src/state/project/open_project";
import { pictureUrl } from "../../../src/state/project/project_picture";

describe("the picture the studio plays", () => {
  it.each([
    { picture: true, silentPicture: true, file: "picture-silent.mp4" },
    { picture: true, silentPicture: false, file: "picture.mp4" },
    { picture: false, silentPicture: false, file: null },
  ])("is $file for a project with picture $picture and a silent copy $silentPicture", ({ picture, silentPicture, file }) => {
    const project = { id: "p1", picture, silentPicture, film: { built: "2026-12-01T10:00:00Z" } } as unknown as OpenProject;
    expect(pictureUrl(project)).toBe(file && studioUrl("p1", file, "2026-12-01T10:00:00Z"));
  });
});
