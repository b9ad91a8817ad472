// The custom extension list as typed in the options: free text in, clean list out.

/**
 * Splits at every run of white space and commas; drops one leading dot from each piece and
 * lower-cases it; drops empty pieces. Order and repetitions are kept.
 */
export function parseExtensions(text: string): string[] {
  return text
    .split(/[\s,]+/u)
    .map((p) => (p.startsWith(".") ? p.slice(1) : p).toLowerCase())
    .filter((p) => p !== "");
}

/** The text the area starts with: the list joined by single spaces. */
export function extensionsText(list: readonly string[] | null): string {
  return (list ?? []).join(" ");
}
