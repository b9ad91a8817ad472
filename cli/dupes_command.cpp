/*
 * Finds duplicate files under the given paths, prints them as text or JSON, and moves the
 * redundant copies to the trash when asked to. run_dupes drives the phases in order: list, compare
 * and hash through find_duplicates, print the sets, confirm, then trash. The listing is written
 * before anything moves, and a stop request is looked for between the phases, so that each
 * cancelled run can say how far it got. Unreadable files do not end the run but turn its exit code
 * into a failure.
 */
#include "cli/dupes_command.hpp"

#include <fmt/format.h>

#include <cstdio>

#include "actions/duplicate_search.hpp"
#include "actions/duplicates.hpp"
#include "cli/export_text.hpp"
#include "cli/terminal_text.hpp"
#include "platform/terminal.hpp"

namespace kvr::cli {

namespace {

// The totals come from the caller, which computes them with duplicate_totals under the same keep
// rule; a different rule here would make the tags disagree with the last line.
std::string sets_text(const std::vector<DuplicateSet>& sets, KeepRule rule, std::size_t redundant,
                      std::uint64_t reclaim) {
    using cli::format_size;
    if (sets.empty()) return "No duplicate files found (matched by size and CRC32).\n";
    std::string out;
    for (const auto& s : sets) {
        out += fmt::format("{} · {} copies · {} each · wastes {}\n", crc_text(s.crc),
                           s.members.size(), format_size(s.size, cli::SizeUnits::Decimal),
                           format_size(s.waste(), cli::SizeUnits::Decimal));
        // The kept file is recognised by its address below, so kept_by has to return a reference
        // into s.members. With a copy, no member would match and all of them would be tagged
        // "delete".
        const auto& kept = s.kept_by(rule);
        for (const auto& m : s.members) {
            // A file's other names (hard links) share its fate: never a copy of it.
            const auto* tag = &m == &kept ? "keep" : "delete";
            // Escaped: a name holding a line end cannot add a line of its own.
            out += fmt::format("  {:<6}  {}\n", tag, shown_path(m.path));
            for (const auto& name : m.other_names)
                out += fmt::format("  {:<6}  {}\n", tag, shown_path(name));
        }
        out += '\n';
    }
    out += fmt::format("{} · {} · reclaims {}\n",
                       plural(sets.size(), "duplicate set", "duplicate sets"),
                       plural(redundant, "redundant file", "redundant files"),
                       format_size(reclaim, cli::SizeUnits::Decimal));
    return out;
}

std::string sets_json(const std::vector<DuplicateSet>& sets, KeepRule rule, std::size_t redundant,
                      std::uint64_t reclaim) {
    Json list = Json::array();
    for (const auto& s : sets) {
        Json members = Json::array();
        // Paths go in unescaped, unlike in the text listing, because the JSON writer escapes line
        // ends and other control characters itself.
        for (const auto& m : s.members) members.push_back(m.path);
        list.push_back({{"crc", crc_text(s.crc)},
                        {"sizeBytes", s.size},
                        {"wasteBytes", s.waste()},
                        {"keep", s.kept_by(rule).path},
                        {"members", std::move(members)}});
    }
    Json all = {{"sets", std::move(list)}, {"redundant", redundant}, {"reclaimBytes", reclaim}};
    // A path may hold bytes that are not valid UTF-8. The replace handler writes a replacement
    // character for them, where the default one would throw and lose the whole listing.
    return all.dump(2, ' ', false, Json::error_handler_t::replace);
}

// Asks on the terminal; true only for an answer starting with "y". Ctrl+C, even one that comes
// while the question is still being written, is a no.
bool confirm(std::size_t count, std::uint64_t reclaim) {
    say(fmt::format("Move {} to the trash, reclaiming {}? [y/N] ",
                    plural(count, "redundant copy", "redundant copies"),
                    cli::format_size(reclaim, cli::SizeUnits::Decimal)));
    const auto answer = platform::read_input_line(command_stop().get_token());
    // Interruption is tested even when a line was read, so a "y" typed just before Ctrl+C does not
    // start the move.
    if (!answer || interrupted()) return false;
    // Enter alone gives an empty answer, which counts as the "N" the prompt offers as its default.
    return !answer->empty() && ((*answer)[0] == 'y' || (*answer)[0] == 'Y');
}

// Sends every redundant copy to the trash after the window's checks (size and time as
// hashed, bytes equal to the kept copy's); counts what went and what stayed.
std::pair<std::size_t, std::size_t> trash_copies(const std::vector<DuplicateSet>& sets,
                                                 KeepRule rule) {
    // Both counters go up once per name, not per file: a copy with two hard links besides its path
    // adds 3.
    std::size_t moved = 0, stayed = 0;
    for (const auto& s : sets) {
        const auto& kept = s.kept_by(rule);
        for (const auto& copy : s.members) {
            if (&copy == &kept) continue;
            // Every name of the copy: the file's space is free only when all are gone.
            std::vector<std::string> names{copy.path};
            names.insert(names.end(), copy.other_names.begin(), copy.other_names.end());
            for (const auto& name : names) {
                // Tested before each name, so a stop leaves the remaining ones in place. Names
                // already moved stay in the trash, and the counts so far tell the caller how many.
                if (interrupted()) return {moved, stayed};
                NullEventSink quiet;
                // Size and time are the ones recorded for the copy, shared by all its names since
                // hard links are one file. The byte comparison is needed because different
                // contents can have the same CRC32.
                const DuplicateCopy check{.path = name,
                                          .kept_path = kept.path,
                                          .size = copy.facts.size,
                                          .mtime_ns = copy.facts.mtime_ns,
                                          .compare_bytes = true};
                if (auto checked = trash_duplicate(check, command_stop().get_token(), quiet)) {
                    say(fmt::format("trashed  {}\n", shown_path(name)));
                    ++moved;
                } else {
                    // A refused or failed name does not end the loop; it is counted, and run_dupes
                    // then returns the failure code.
                    warn(fmt::format("kept {}: {}", shown_path(name), checked.error()));
                    ++stayed;
                }
            }
        }
    }
    return {moved, stayed};
}

}  // namespace

int run_dupes(const DupesOptions& options) {
    const auto& listing = options.listing;
    // A keep rule that cannot be parsed falls back to First.
    const auto rule = parse_keep_rule(options.keep).value_or(KeepRule::First);
    // Standard output is not part of the test, so the listing can be redirected to a file and the
    // question still be asked.
    const bool can_ask = platform::is_terminal(platform::StdStream::Input) &&
                         platform::is_terminal(platform::StdStream::Error);
    // Refused before any listing or hashing, so a script that forgot --yes fails at once instead
    // of after a long search.
    if (options.trash && !options.yes && !can_ask) {
        warn("--trash moves files: add --yes, or run it on a terminal to confirm");
        return k_exit_usage;
    }
    // Paths reported as missing do not stop the search of the others; they only count towards the
    // exit code.
    std::size_t failures = report_missing(listing.paths);
    const auto stop = command_stop().get_token();
    DuplicateSearch search;
    search.paths =
        list_media_files(listing.paths, !listing.no_recursive, listing.custom_extensions(), stop);
    search.workers = listing.jobs;
    // Ctrl+C in any phase says how far it got; it never passes for "no duplicates".
    const auto listed = plural(search.paths.size(), "file", "files");
    if (interrupted()) {
        say(fmt::format("Cancelled: {} listed so far, none compared; nothing was moved.\n",
                        listed));
        return k_exit_cancelled;
    }
    auto sink = progress_sink(listing.quiet, "Hashing");
    // Taken now because the next call moves search away, and its path list cannot be relied on
    // afterwards.
    const std::size_t listed_count = search.paths.size();
    auto found = find_duplicates(std::move(search), stop, *sink);
    // Comes before any other message, including the error below, so that none is written onto a
    // progress line.
    clear_progress(*sink);
    if (!found) {
        warn(found.error());
        return k_exit_failed;
    }
    // Each listed file should end up either in files or in unreadable. With 1000 listed, 400
    // compared and 2 unreadable, 402 is less than 1000, so the search was stopped while still
    // comparing sizes.
    if (const auto looked_at = found->files.size() + found->unreadable.size();
        looked_at < listed_count) {
        say(
            fmt::format("Cancelled: {} listed, {} compared by size, none hashed; nothing was "
                        "moved.\n",
                        listed, looked_at));
        return k_exit_cancelled;
    }
    for (const auto& path : found->unreadable)
        warn(fmt::format("{}: could not be read", shown_path(path)));
    failures += found->unreadable.size();
    for (const auto& r : found->hashed) {
        // A hashed entry without a checksum could not be read to its end; it is reported and
        // counted like the unreadable files above.
        if (r.crc) continue;
        warn(fmt::format("{}: could not be read", shown_path(r.path)));
        ++failures;
    }
    const auto& sets = found->sets;
    const auto [redundant, reclaim] = duplicate_totals(sets, rule);
    // Read once, so the choice of what to print and the exit below agree even if Ctrl+C arrives
    // between them. JSON is written even when cancelled without sets, so its reader still gets a
    // complete document.
    const bool cancelled = interrupted();
    // Cut short, an empty listing would claim there are no duplicates: only the sets already
    // found are shown.
    if ((!cancelled || !sets.empty() || options.format == "json") &&
        !write_output(options.format == "json" ? sets_json(sets, rule, redundant, reclaim)
                                               : sets_text(sets, rule, redundant, reclaim),
                      ""))
        return k_exit_failed;  // nothing moves on a listing nobody could read
    // Comes before the trash step, so sets from an unfinished search are shown but never acted on.
    if (cancelled) {
        say(fmt::format(
            "Cancelled: {} listed, {} of {} candidate files hashed; nothing was moved.\n", listed,
            found->hashed.size(), found->to_hash));
        return k_exit_cancelled;
    }
    // Without --trash the run ends here; the hint appears only when there is something to move.
    if (!options.trash) {
        if (redundant > 0)
            say(
                fmt::format("Dry run (keep: {}): nothing was moved. Add --trash to move the "
                            "redundant copies to the trash.\n",
                            keep_rule_label(rule)));
        return failures > 0 ? k_exit_failed : k_exit_done;
    }
    if (redundant == 0) return failures > 0 ? k_exit_failed : k_exit_done;
    if (!options.yes && !confirm(redundant, reclaim)) {
        // Separates Ctrl+C at the question from a plain no: confirm returns false for both, but
        // the exit codes differ.
        if (interrupted()) {
            say("\nCancelled: nothing was moved.\n");
            return k_exit_cancelled;
        }
        say("Nothing was moved.\n");
        return k_exit_done;
    }
    const auto [moved, stayed] = trash_copies(sets, rule);
    say(fmt::format("{} moved to the trash, {} stayed.\n", plural(moved, "copy", "copies"),
                    stayed));
    // Checked after the totals are printed, since a stop during trash_copies leaves part of the
    // copies moved.
    if (interrupted()) {
        say(fmt::format("Cancelled: {} of {} moved to the trash; the others were not touched.\n",
                        moved, plural(redundant, "redundant copy", "redundant copies")));
        return k_exit_cancelled;
    }
    // Names that stayed count as failures too: 5 moved and 1 refused gives the failure code even
    // if all files were readable.
    return failures + stayed > 0 ? k_exit_failed : k_exit_done;
}

}  // namespace kvr::cli
