// Offers bytes held in memory as a file download; the shell asks where to save it.

// The object URL lives long enough for the download to read it.
const objectUrlMs = 10_000;

export function downloadBytes(bytes: Uint8Array, name: string, type = "audio/wav"): void {
  const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type }));
  const link = document.createElement("a");
  // The shell reads the name from the fragment: WebKit drops the download name of a blob
  // whose page has an opaque origin.
  link.href = `${url}#${encodeURIComponent(name)}`;
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(url), objectUrlMs);
}
