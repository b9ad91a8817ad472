#pragma once
// The window's grid columns, value formatting and export texts, written the same way here so
// that a terminal export is byte for byte what the window's export menu writes for the same
// records in its default view (columns shown by default, sorted by file name, decimal units).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/media_record.hpp"

namespace kvr::cli {

// How sizes are written: decimal (KB, MB ...) or binary (KiB, MiB ...).
enum class SizeUnits { Decimal, Binary };

// The number with `digits` decimals, rounded like the interface's number formatting: to the
// nearest, an exact tie upward (not to even).
std::string to_fixed(double value, int digits);

// "999 B", "1.50 MB" ...; "-" for 0. The unit is chosen before rounding.
std::string format_size(std::uint64_t bytes, SizeUnits units);
// "0:07", "59:59", "1:05:09"; "-" for 0.
std::string format_duration(std::uint64_t ms);
// "14.87 Mbps" from one million on, else whole "kbps"; "-" for 0.
std::string format_bitrate(std::uint64_t bps);

// One column of the results grid.
struct GridColumn {
    std::string_view key;
    std::string_view label;
    bool right_aligned;      // numbers read better aligned on the right in a terminal
    bool hidden_by_default;  // the window shows it only when the user asks
    std::string (*value)(const MediaRecord& record, SizeUnits units);
    // The CSV writes some columns under another label and value (the folder as the whole
    // path); empty and null for the others.
    std::string_view csv_label = {};
    std::string (*csv_value)(const MediaRecord& record) = nullptr;
};

// Every grid column in the grid's order.
const std::vector<GridColumn>& grid_columns();
// The columns the window shows by default, in order.
std::vector<GridColumn> default_columns();
// The columns with these keys, in the grid's order; none when a key names no column.
std::optional<std::vector<GridColumn>> columns_by_keys(const std::vector<std::string>& keys);

// Record indices in the window's default display order: by file name as people read them
// (case aside, digits by value: the page's collator), equal names in the given order.
std::vector<std::size_t> name_order(const std::vector<MediaRecord>& records);

// A CSV field: a leading ' when a spreadsheet would read the text as a formula (it starts with
// =, +, -, @, tab or carriage return; not the lone "-" of no value); quoted when it holds a
// double quote, a comma or a line break of any kind.
std::string csv_field(std::string_view text);
// The column labels, then one line per record in `order`; CRLF between lines, none after.
std::string csv_text(const std::vector<MediaRecord>& records, const std::vector<std::size_t>& order,
                     const std::vector<GridColumn>& columns, SizeUnits units);
// The records in `order` as one JSON array, two spaces per level, no line end after it.
std::string json_text(const std::vector<MediaRecord>& records,
                      const std::vector<std::size_t>& order);
// One compact JSON object per record in `order`, each ended by a line feed.
std::string jsonl_text(const std::vector<MediaRecord>& records,
                       const std::vector<std::size_t>& order);

}  // namespace kvr::cli
