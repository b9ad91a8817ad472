// The filter's vocabulary: the spellings people type for a codec or a language, and how a
// record's languages are written into its searchable text. One table each; everything here
// works on folded (lower-case, accent-free) text.

/** Spellings of one codec; any of them finds a record that names the codec in any of them. */
const k_codec_spellings: readonly (readonly string[])[] = [
  ["h.265", "h265", "hevc", "x265", "hvc1", "hev1"],
  ["h.264", "h264", "avc", "x264", "avc1"],
  ["h.263", "h263"],
  ["ac-3", "ac3", "dolby digital"],
  ["e-ac-3", "eac3", "ddp", "dolby digital plus"],
  ["mpeg-2", "mpeg2"],
  ["mpeg-4 visual", "xvid", "divx", "mp4v"],
  ["mp3", "mpeg audio layer 3"],
  ["vc-1", "vc1", "wvc1"],
  ["truehd", "true hd"],
  ["pcm", "lpcm"],
];

/** One language: its ISO 639-1 code, the ISO 639-2 codes and names people type for it. */
const k_languages: readonly (readonly string[])[] = [
  ["en", "eng", "english"],
  ["fr", "fre", "fra", "french", "francais"],
  ["de", "ger", "deu", "german", "deutsch"],
  ["es", "spa", "spanish", "espanol", "castellano"],
  ["it", "ita", "italian", "italiano"],
  ["pt", "por", "portuguese", "portugues"],
  ["nl", "dut", "nld", "dutch", "nederlands"],
  ["sv", "swe", "swedish", "svenska"],
  ["da", "dan", "danish", "dansk"],
  ["no", "nor", "nob", "nno", "norwegian", "norsk"],
  ["fi", "fin", "finnish", "suomi"],
  ["pl", "pol", "polish", "polski"],
  ["cs", "cze", "ces", "czech"],
  ["hu", "hun", "hungarian", "magyar"],
  ["ro", "rum", "ron", "romanian"],
  ["el", "gre", "ell", "greek"],
  ["tr", "tur", "turkish"],
  ["ru", "rus", "russian"],
  ["uk", "ukr", "ukrainian"],
  ["ar", "ara", "arabic"],
  ["he", "heb", "hebrew"],
  ["hi", "hin", "hindi"],
  ["ja", "jpn", "japanese"],
  ["zh", "chi", "zho", "chinese", "mandarin", "cantonese"],
  ["ko", "kor", "korean"],
  ["th", "tha", "thai"],
  ["vi", "vie", "vietnamese"],
  ["id", "ind", "indonesian"],
];

const k_codec_index = new Map<string, readonly string[]>();
for (const group of k_codec_spellings) for (const s of group) k_codec_index.set(s, group);

const k_language_index = new Map<string, string>();
for (const [code, ...others] of k_languages) {
  k_language_index.set(code!, code!);
  for (const o of others) k_language_index.set(o, code!);
}

// Marks a language inside a record's text; neither character can be typed into the field.
const k_lang_open = "\u0002";
const k_lang_close = "\u0003";

/**
 * A track's language as the code the filter compares: "en", "en-US", "eng" and "English" all
 * give "en"; a language outside the table gives its primary subtag, folded.
 */
export function languageCode(folded: string): string {
  const primary = folded.split(/[-_]/u)[0] ?? "";
  return k_language_index.get(folded) ?? k_language_index.get(primary) ?? primary;
}

/** The marked form of a language in a record's searchable text. */
export function languageMark(folded: string): string {
  return `${k_lang_open}${languageCode(folded)}${k_lang_close}`;
}

/** "10bit", "10 bit" and "10-bit" are one spelling, as the record's bit depth is written. */
function bitDepthSpelling(word: string): string | null {
  const m = /^(\d{1,2})-?bits?$/u.exec(word);
  return m ? `${m[1]}-bit` : null;
}

// Names of the languages outside the table, from the engine's own language data.
const k_language_names =
  typeof Intl.DisplayNames === "function"
    ? new Intl.DisplayNames(["en"], { type: "language", fallback: "none" })
    : null;

/** A two-letter word that names a language by its code. */
function isLanguageCode(word: string): boolean {
  if (!/^[a-z]{2}$/u.test(word)) return false;
  if (k_language_index.has(word)) return k_language_index.get(word) === word;
  try {
    return k_language_names?.of(word) !== undefined;
  } catch {
    return false;
  }
}

/**
 * What one typed word looks for: texts any of which may occur in a record's searchable text.
 * A language code finds only the records with a track in that language; a language's other
 * names find those tracks and the plain word; a codec spelling finds every spelling of it.
 */
export function needlesOf(word: string): readonly string[] {
  if (isLanguageCode(word)) return [languageMark(word)];
  const out = new Set<string>([word]);
  const depth = bitDepthSpelling(word);
  if (depth) out.add(depth);
  for (const s of k_codec_index.get(word) ?? []) out.add(s);
  const lang = k_language_index.get(word);
  if (lang) out.add(languageMark(lang));
  return [...out];
}

/** Whether a word finds anything but its own letters (a later, longer word may then find more). */
export function expands(word: string): boolean {
  const n = needlesOf(word);
  return n.length !== 1 || n[0] !== word;
}
