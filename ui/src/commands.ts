// The host commands the page calls, as data: each argument's key, its type on the wire and
// whether it may be left out, with the type of the answer. `invoke`'s argument types are made
// from this list, and protocol.test.ts checks it against the table the program itself prints
// (`kestrova --commands`), so the page and the host cannot drift apart unnoticed.

import type { DuplicateSet } from "./duplicates/sets";
import type { CrcResult, MediaRecord, PositionalRecords } from "./record";

/** A choice of file types in a save dialog. */
export interface FileFilter {
  name: string;
  extensions: string[];
}

/** The argument types of the host's table, as it names them, and their values in the page. */
interface WireTypes {
  text: string;
  /** A path or a file name: text without NUL. */
  path: string;
  flag: boolean;
  /** A whole number not below 0. */
  count: number;
  text_list: string[];
  path_list: string[];
  file_filters: FileFilter[];
  /** Hashed files as `compute_crcs` answers them. */
  hash_list: CrcResult[];
}

/** The answer of `find_duplicates`: the sets, and every file this run hashed. */
export interface DuplicateFindings {
  sets: DuplicateSet[];
  hashed: CrcResult[];
}

export type ArgType = keyof WireTypes;

export interface ArgDecl {
  readonly type: ArgType;
  readonly optional: boolean;
}

type ArgDecls = Readonly<Record<string, ArgDecl>>;

/** A command's declared arguments; its answer's type travels with it for the compiler only. */
export interface CommandDecl<A extends ArgDecls = ArgDecls, R = unknown> {
  readonly args: A;
  /** Never set: carries the answer's type. */
  readonly result?: R;
}

const required = <T extends ArgType>(type: T) => ({ type, optional: false as const });
const optional = <T extends ArgType>(type: T) => ({ type, optional: true as const });
/** The answer's type, for the compiler. */
const answers = <R>(): { readonly result?: R } => ({});

function command<A extends ArgDecls, R>(args: A, _answer: { readonly result?: R }) {
  return { args } as CommandDecl<A, R>;
}

const none = {} as const;

export const k_commands = {
  scan_paths: command(
    {
      paths: required("path_list"),
      recursive: required("flag"),
      concurrency: optional("count"),
      thorough: optional("flag"),
      extensions: optional("text_list"),
      /** Keep the records in the results cache and answer unchanged files from it. */
      remember: optional("flag"),
      /** Seconds MediaInfo may take on one file; none: 60, or 600 when thorough. */
      timeLimit: optional("count"),
      /** Answer in the positional form (member names once): see `unpackRecords`. */
      positional: optional("flag"),
      /** Send the records in `scan:records` batches while scanning; the answer counts them. */
      stream: optional("flag"),
    },
    answers<MediaRecord[] | PositionalRecords | { streamed: number }>(),
  ),
  forget_results: command(none, answers<null>()),
  /** MediaInfo's complete text report of one file (every field of every track). */
  full_report: command({ path: required("path") }, answers<string>()),
  cancel_scan: command(none, answers<null>()),
  compute_crcs: command(
    { paths: required("path_list"), concurrency: optional("count") },
    answers<CrcResult[]>(),
  ),
  cancel_crc: command(none, answers<null>()),
  check_for_update: command({ url: required("text") }, answers<string>()),
  save_text: command({ path: required("path"), contents: required("text") }, answers<null>()),
  open_file: command({ path: required("path") }, answers<null>()),
  reveal_file: command({ path: required("path") }, answers<null>()),
  rename_file: command({ from: required("path"), newName: required("path") }, answers<string>()),
  trash_file: command({ path: required("path") }, answers<null>()),
  /** Puts back what was last sent to the trash from `path`, never over a file now there. */
  restore_from_trash: command({ path: required("path") }, answers<null>()),
  find_duplicates: command(
    {
      paths: required("path_list"),
      concurrency: optional("count"),
      /** Hash every file, not only those sharing a size with another. */
      hashAll: optional("flag"),
      /** CRCs already held: reused while the file keeps its size and time. */
      known: optional("hash_list"),
    },
    answers<DuplicateFindings>(),
  ),
  trash_duplicate: command(
    {
      path: required("path"),
      keptPath: required("path"),
      size: required("count"),
      mtime: required("text"),
      /** Compare the bytes with the kept copy's first; left out: yes. */
      compareBytes: optional("flag"),
    },
    answers<null>(),
  ),
  cancel_trash_duplicate: command(none, answers<null>()),
  open_notices: command(none, answers<null>()),
  media_extensions: command(none, answers<string[]>()),
  load_settings: command(none, answers<string>()),
  save_settings: command({ json: required("text") }, answers<null>()),
  // The window's own rows.
  "shell:version": command(none, answers<string>()),
  "shell:set_title": command({ title: required("text") }, answers<null>()),
  "shell:open_dialog": command(
    { directory: optional("flag"), title: optional("text"), folder: optional("text") },
    answers<string | null>(),
  ),
  "shell:save_dialog": command(
    {
      title: optional("text"),
      defaultName: optional("text"),
      filters: optional("file_filters"),
      folder: optional("text"),
    },
    answers<string | null>(),
  ),
  "shell:open_url": command({ url: required("text") }, answers<null>()),
  "shell:platform": command(none, answers<string>()),
} satisfies Record<string, CommandDecl>;

type Decls = typeof k_commands;
type ValueOf<D extends ArgDecl> = WireTypes[D["type"]];
type ArgsOf<A extends ArgDecls> = {
  -readonly [K in keyof A as A[K]["optional"] extends false ? K : never]: ValueOf<A[K]>;
} & {
  -readonly [K in keyof A as A[K]["optional"] extends true ? K : never]?: ValueOf<A[K]> | null;
};

/** Each command's arguments and answer, as `invoke` types them. */
export type Commands = {
  [C in keyof Decls]: Decls[C] extends CommandDecl<infer A, infer R>
    ? { args: ArgsOf<A>; result: R }
    : never;
};
