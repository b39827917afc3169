// Addresses of project media. The shell tells each page the base address of its loopback
// media server (ending in "/"); without one there is no media and every address is empty.
import { mediaBase } from "./ipc.js";

export function studioUrl(project: string, path: string, version?: string, base: string = mediaBase): string {
  if (!base) return "";
  const segments = path.split("/").map(encodeURIComponent).join("/");
  const query = version ? `?v=${encodeURIComponent(version)}` : "";
  return `${base}${encodeURIComponent(project)}/${segments}${query}`;
}
