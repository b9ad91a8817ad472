#pragma once
// The results as a plain-text table for a terminal: the grid's columns, widths fitted to the
// terminal's width.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/export_text.hpp"

namespace kvr::cli {

// Terminal cells the text takes: 2 for wide and full-width characters, 0 for combining marks
// and other zero-width ones, 1 for the rest (an invalid sequence counts as 1).
std::size_t display_width(std::string_view text);

// The text cut to at most `width` cells, ending in "…" when something was cut.
std::string fit_cell(std::string_view text, std::size_t width);

// A header line and one line per record in `order`, columns two spaces apart, each line
// ended by a line feed; every cell escaped as the terminal shows names (cli/terminal_text.hpp).
// With a width, the columns are narrowed (the widest first, never below their label or 4 cells)
// and, when even that is too wide, the rightmost columns are left out, so that no line is wider;
// without one, every cell is shown in full.
std::string table_text(const std::vector<MediaRecord>& records,
                       const std::vector<std::size_t>& order, std::vector<GridColumn> columns,
                       SizeUnits units, std::optional<std::size_t> width);

}  // namespace kvr::cli
