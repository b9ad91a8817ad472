#pragma once
// The terminal commands of the kestrova program ("kestrova scan", "kestrova dupes", ...), as
// the program's entry (app/kestrova_main.cpp) calls them.

namespace kvr {

// Whether the arguments ask for a terminal command rather than the window: the first
// argument is a word (a command name, or a misspelt one) or "--help", "-h", "--version".
bool is_terminal_command(int argc, char** argv);

// Runs the terminal command and answers the process exit status: 0 done, 1 some files
// failed, 2 usage error, 130 cancelled. Touches no part of the window toolkit.
int run_terminal_command(int argc, char** argv);

}  // namespace kvr
