/*
 * Lays out records as aligned text, measuring in terminal cells rather than bytes or code points.
 * table_text first renders every cell, takes each column's natural width, shrinks or drops columns
 * until a line fits, and only then cuts and pads the cells. Measuring, cutting and padding share
 * one walk over the code points, so their widths agree.
 */
#include "cli/table.hpp"

#include <algorithm>
#include <numeric>

#include "cli/terminal_text.hpp"
#include "core/unicode.hpp"

namespace kvr::cli {

namespace {

// Cells one code point takes.
std::size_t cells(char32_t c) {
    if (c == unicode::k_ill_formed) return 1;  // shown as one replacement character
    if (c == 0x200B || c == 0x200D) return 0;
    if (unicode::is_mark_or_format(c)) return 0;
    return unicode::is_wide(c) ? 2 : 1;
}

// Calls visit(start, end, cells) for each code point of the text.
template <class Visit>
void each_code_point(std::string_view text, Visit&& visit) {
    // next_code_point moves i past the code point it reads, so start and i bound its bytes; a
    // visitor returning false ends the walk.
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        const char32_t c = unicode::next_code_point(text, i);
        if (!visit(start, i, cells(c))) return;
    }
}

std::string pad(const std::string& text, std::size_t width, bool right) {
    const std::size_t used = display_width(text);
    // Text wider than the column gets no fill; the test keeps the unsigned difference from
    // wrapping.
    const std::string fill(width > used ? width - used : 0, ' ');
    return right ? fill + text : text + fill;
}

}  // namespace

std::size_t display_width(std::string_view text) {
    std::size_t total = 0;
    each_code_point(text, [&](std::size_t, std::size_t, std::size_t n) {
        total += n;
        return true;
    });
    return total;
}

std::string fit_cell(std::string_view text, std::size_t width) {
    if (display_width(text) <= width) return std::string(text);
    if (width == 0) return "";
    std::size_t used = 0, end = 0;
    each_code_point(text, [&](std::size_t, std::size_t stop, std::size_t n) {
        // One cell is held back for the ellipsis: "abcdef" in 4 cells becomes "abc…". A wide
        // character that would cross the limit is left out whole, so the result can be a cell
        // short. Combining marks add 0 and stay with the last character kept.
        if (used + n > width - 1) return false;
        used += n;
        end = stop;
        return true;
    });
    return std::string(text.substr(0, end)) + "…";
}

std::string table_text(const std::vector<MediaRecord>& records,
                       const std::vector<std::size_t>& order, std::vector<GridColumn> columns,
                       SizeUnits units, std::optional<std::size_t> width) {
    constexpr std::size_t k_gap = 2;
    std::vector<std::vector<std::string>> rows;
    rows.reserve(order.size());
    for (const std::size_t i : order) {
        std::vector<std::string> row;
        for (const auto& c : columns) row.push_back(shown_text(c.value(records[i], units)));
        rows.push_back(std::move(row));
    }
    std::vector<std::size_t> natural;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        std::size_t w = display_width(columns[c].label);
        for (const auto& row : rows) w = std::max(w, display_width(row[c]));
        natural.push_back(w);
    }
    std::vector<std::size_t> widths = natural;
    auto total = [&] {
        // Without columns, widths.size() - 1 would wrap round.
        if (widths.empty()) return std::size_t{0};
        return std::accumulate(widths.begin(), widths.end(), std::size_t{0}) +
               k_gap * (widths.size() - 1);
    };
    // Each round either fits the columns or drops one, and a single column always ends the loop.
    // Natural widths 30, 10 and 10 with two gaps take 54 cells. For a width of 40 the first column
    // shrinks to its minimum of 20, then the others take turns down to 8 each: 20 + 8 + 8 + 4 =
    // 40.
    while (width && total() > *width) {
        // The narrowest a column gets before columns are left out: the file name keeps 20
        // cells, the others their label or 7 cells.
        std::vector<std::size_t> minimums;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            const std::size_t floor =
                c == 0 ? 20 : std::max<std::size_t>(display_width(columns[c].label), 7);
            // A column naturally narrower than its floor keeps its natural width as the minimum,
            // so it is never asked to shrink.
            minimums.push_back(std::min(natural[c], floor));
        }
        // Narrow the widest column that can still give, one cell at a time.
        while (total() > *width) {
            std::size_t pick = widths.size();
            // pick equal to the column count means no column can give any more. The strict
            // comparison lets the leftmost of equally wide columns shrink first.
            for (std::size_t c = 0; c < widths.size(); ++c)
                if (widths[c] > minimums[c] && (pick == widths.size() || widths[c] > widths[pick]))
                    pick = c;
            if (pick == widths.size()) break;
            --widths[pick];
        }
        if (total() <= *width) break;
        if (widths.size() == 1) {
            widths[0] = *width;  // the file name alone, cut to the terminal
            break;
        }
        // Still too wide: leave out the rightmost column and fit the others afresh.
        columns.pop_back();
        natural.pop_back();
        // Starting again from the natural widths gives the room of the dropped column back to the
        // others. The rows keep their extra cells, which the loop over columns no longer reaches.
        widths.assign(natural.begin(), natural.end());
    }
    std::string out;
    auto line = [&](auto&& cell_of) {
        std::string text;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const bool last = c + 1 == columns.size();
            std::string cell = fit_cell(cell_of(c), widths[c]);
            // A left-aligned last column is not padded, so lines carry no trailing fill.
            if (last && !columns[c].right_aligned) {
                text += cell;
            } else {
                text += pad(cell, widths[c], columns[c].right_aligned);
            }
            if (!last) text += std::string(k_gap, ' ');
        }
        out += text;
        out += '\n';
    };
    line([&](std::size_t c) { return std::string(columns[c].label); });
    for (const auto& row : rows) line([&](std::size_t c) { return row[c]; });
    return out;
}

}  // namespace kvr::cli
