// The delivery profiles in menu order and the export format a project can take. The mix
// desk's master section and the Delivery view both choose from this one list.
export const deliveryProfileIds = ["stream", "podcast", "ebu", "acx", "edit"] as const;
export type DeliveryProfileId = (typeof deliveryProfileIds)[number];
export type ExportFormat = "mp4" | "wav" | "mp3";

// A stored id the studio no longer knows reads as the default rather than failing the export.
export function deliveryProfile(id: unknown): DeliveryProfileId {
  return deliveryProfileIds.includes(id as DeliveryProfileId) ? (id as DeliveryProfileId) : "stream";
}

export const profileTextKeys = (id: DeliveryProfileId) => ({
  name: `delivery.profile.${id}.name`,
  what: `delivery.profile.${id}.what`,
});

// Without a picture there is nothing to put a video around, so MP4 falls back to WAV.
export function effectiveFormat(chosen: unknown, hasPicture: boolean): ExportFormat {
  const format: ExportFormat = chosen === "wav" || chosen === "mp3" ? chosen : "mp4";
  return format === "mp4" && !hasPicture ? "wav" : format;
}
