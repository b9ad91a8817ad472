// The one way a caught failure becomes the text the interface shows.

/** The message of an Error, else the thrown value as text; never reworded. */
export function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}
