#pragma once
// Names as a terminal shows them. A file name may hold any byte but "/" and NUL: an escape
// sequence, a line end, bytes that are no UTF-8. Written raw, such a name could move the
// cursor, retitle the window or add a line of its own to a listing, so wherever a name reaches
// a terminal it is shown escaped, as `ls -b` does: "\n", "\t", "\x1b", "\xff" for a byte that
// is not part of a UTF-8 character, "\\" for a backslash. Machine formats (CSV, JSON, JSON
// lines) keep their own quoting instead.
#include <string>
#include <string_view>

namespace kvr::cli {

// A path or name, as its bytes, escaped for the terminal.
std::string shown_path(std::string_view bytes);

// A text as records and events carry it (a path's bytes as UTF-8 text, see core/path_text.hpp)
// escaped for the terminal: the bytes it stands for, escaped as by shown_path.
std::string shown_text(std::string_view text);

// A message that names may have reached: control characters and bytes that are not UTF-8
// escaped, everything else (backslashes too) left as it is.
std::string shown_message(std::string_view text);

}  // namespace kvr::cli
