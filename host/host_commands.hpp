#pragma once
// The host's own rows of the command table: each command's arguments, where it runs, and the
// handler that turns the call into the work of the layers below.
#include <vector>

#include "host/commands.hpp"

namespace kvr {

// The host's commands in their fixed order (the window adds its rows with register_command).
std::vector<CommandSpec> host_commands();

}  // namespace kvr
