// The terminal commands' entry: "kestrova scan", "kestrova dupes" and "kestrova info" parsed with
// CLI11, with the same discovery, analysis and hashing as the window, through the host's jobs.
#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <string_view>

#include "cli/dupes_command.hpp"
#include "cli/info_command.hpp"
#include "cli/scan_command.hpp"
#include "cli/terminal_entry.hpp"
#include "core/version.hpp"

namespace kvr {

using namespace cli;

namespace {

constexpr std::string_view k_exit_codes =
    "Exit status: 0 done, 1 some files failed or the output could not be written, 2 usage "
    "error, 130 cancelled (Ctrl+C), 141 the output was closed early (as by `| head`).";

}  // namespace

// An empty first argument is neither a word nor one of the three options, so it leaves the choice
// to the window.
bool is_terminal_command(int argc, char** argv) {
    if (argc < 2) return false;
    // Any word is taken as a command (a misspelt one gets a usage error, not a window);
    // options other than these belong to the window.
    const std::string_view first = argv[1];
    return (!first.empty() && first[0] != '-') || first == "--help" || first == "-h" ||
           first == "--version";
}

// Needs argv[1] to exist and be non-empty, as is_terminal_command has it when it answers true: the
// check for unknown commands reads its first character. The options are bound to local structs
// that parsing fills in, and exactly one command then runs with them. Its result is the process
// exit status.
int run_terminal_command(int argc, char** argv) {
    CLI::App app{fmt::format("{}\n\nWithout a command, kestrova opens its window.", k_description),
                 "kestrova"};
    app.footer(std::string(k_exit_codes));
    app.set_version_flag("--version", std::string(k_version));
    // Exactly one command must be given, which the choice of command at the end relies on.
    app.require_subcommand(1);
    app.fallthrough(false);

    // CLI11 keeps references to these fields and writes them during parse(), so the struct has to
    // live until then.
    ScanOptions scan;
    auto* scan_command = app.add_subcommand(
        "scan", "Analyze media files and print their records (the window's results grid)");
    // The listing options are the same for scan and dupes, but each command fills its own struct.
    // PATH comes out of this call as required, which scan relaxes further down.
    add_listing_options(*scan_command, scan.listing);
    scan_command->add_flag("--thorough", scan.thorough,
                           "Read whole files for exact figures (slower)");
    // The check applies only to a value that is given. Without the option the format stays empty,
    // which is how run_scan knows to go by the output file's extension.
    scan_command
        ->add_option("-f,--format", scan.format,
                     "table (the grid's columns fitted to the terminal), csv (the window's CSV "
                     "export), json (the window's JSON export) or jsonl (one record a line); "
                     "default: from the --output file's extension, else table")
        ->check(CLI::IsMember({"table", "csv", "json", "jsonl"}));
    scan_command->add_option("-o,--output", scan.output, "Write to this file, not standard output");
    scan_command->add_flag("--no-cache", scan.no_cache,
                           "Analyze every file: neither reuse nor remember the results that "
                           "the window and earlier scans remembered of unchanged files");
    scan_command->add_flag("--forget", scan.forget,
                           "Forget every remembered result first (as the window's \"Forget "
                           "remembered results\")");
    // The comma splits one argument into several keys, and refusing extra arguments stops the
    // option there: in "--columns name,size movies" the keys are name and size, and movies is left
    // to be a PATH. The keys themselves are checked in run_scan, not here.
    scan_command
        ->add_option("--columns", scan.columns,
                     "Comma-separated columns of the table and the CSV, in the grid's order: "
                     "name, folder, type, size, dur, vcodec, res, fps, profile, chroma, scan, "
                     "hdr, depth, audio, channels, langs, subs, rate, modified, crc (default: "
                     "the window's default columns)")
        ->delimiter(',')
        ->allow_extra_args(false);
    scan_command->add_option("--files-from", scan.files_from,
                             "Also scan the paths listed in this file (- for standard input), "
                             "one a line");
    scan_command->add_flag("-0,--null", scan.nul_separated,
                           "The --files-from list is separated by NUL characters (find -print0)");
    // The paths may all come from --files-from.
    scan_command->get_option("PATH")->required(false);
    scan_command->footer(std::string(k_exit_codes));

    std::string info_path;
    std::string info_output;
    auto* info_command = app.add_subcommand(
        "info", "Print MediaInfo's complete report of one file: every field of every track");
    info_command->add_option("FILE", info_path, "The file")->required();
    info_command->add_option("-o,--output", info_output, "Write to this file, not standard output");
    info_command->footer(std::string(k_exit_codes));

    DupesOptions dupes;
    auto* dupes_command = app.add_subcommand(
        "dupes",
        "Find duplicate files: same size first, then same CRC-32; a dry run unless "
        "--trash");
    // PATH stays required here, as dupes has no list file to take paths from.
    add_listing_options(*dupes_command, dupes.listing);
    dupes_command
        ->add_option("--keep", dupes.keep,
                     "Which copy of each set stays: first (first in path order, default), "
                     "original (a name without a copy mark such as \" (1)\"), shortest "
                     "(fewest characters in the path), oldest, newest")
        ->check(CLI::IsMember({"first", "original", "shortest", "oldest", "newest"}));
    dupes_command->add_flag("--trash", dupes.trash,
                            "Move the redundant copies to the trash, each after checking it is "
                            "unchanged and byte for byte equal to the kept copy");
    dupes_command->add_flag("-y,--yes", dupes.yes, "Do not ask before moving to the trash");
    dupes_command->add_option("-f,--format", dupes.format, "text (default) or json")
        ->check(CLI::IsMember({"text", "json"}));
    dupes_command->footer(std::string(k_exit_codes));

    auto* help_command = app.add_subcommand("help", "Show this help");
    // Looked at before parsing, so that a misspelt command gets a message naming the real ones.
    // Words starting with a dash go on to CLI11, which handles --help and --version. A new command
    // has to be added to this list as well, or it is turned away here.
    if (const std::string_view first = argv[1]; first[0] != '-' && first != "scan" &&
                                                first != "dupes" && first != "info" &&
                                                first != "help") {
        warn(fmt::format("unknown command \"{}\": the commands are scan, dupes, info and help",
                         first));
        return k_exit_usage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports help and version requests as exceptions too: exit() prints what is due and
        // gives 0 for them. Its various error codes are all turned into the one usage status, 2.
        const int code = app.exit(e);
        return code == 0 ? k_exit_done : k_exit_usage;
    }
    // Reached by the word "help"; the --help option has already ended in the catch above.
    if (help_command->parsed()) {
        std::cout << app.help();
        return k_exit_done;
    }
    // Held in a local until the command has returned, because dropping it ends the watch. It
    // starts after parsing, so help and usage errors never set it up. If watching fails, the value
    // is null and the command runs all the same.
    const auto watch = watch_interrupts();
    if (info_command->parsed()) return run_info(info_path, info_output);
    // With info and help dealt with and one command required, what is not scan can only be dupes.
    return scan_command->parsed() ? run_scan(scan) : run_dupes(dupes);
}

}  // namespace kvr
