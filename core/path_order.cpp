/*
 * Orders and compares paths purely as text, without asking the file system. A small walker cuts a
 * path into components one at a time, and the comparison runs two walkers in step until they
 * differ or one ends. Sorting, removing duplicates and finding the last name all rest on this
 * walker, so they agree on which slashes and dots count.
 */
#include "core/path_order.hpp"

#include <algorithm>

namespace kvr {
namespace {

// Kinds sort before names: a root before a leading ".", before "..", before any name.
enum class Kind { Root, CurDir, ParentDir, Name };

// For a name or "..", `text` is a view into the walked path; for a root or leading "." it points
// at a literal.
struct Component {
    Kind kind;
    std::string_view text;
};

// Walks a path's components the way the comparison sees them.
class Components {
  public:
    explicit Components(std::string_view path) : m_rest(path) {
        if (!m_rest.empty() && m_rest.front() == '/') {
            m_pending_root = true;
        } else if (m_rest == "." || m_rest.starts_with("./")) {
            // Only a "." at the start is reported: "./a" gives CurDir and then "a", while "a/./b"
            // gives just "a" and "b".
            m_pending_cur_dir = true;
            m_rest.remove_prefix(1);
        }
    }

    // The next component, or false at the end.
    bool next(Component& out) {
        if (m_pending_root) {
            m_pending_root = false;
            out = {Kind::Root, "/"};
            return true;
        }
        if (m_pending_cur_dir) {
            m_pending_cur_dir = false;
            out = {Kind::CurDir, "."};
            return true;
        }
        for (;;) {
            while (!m_rest.empty() && m_rest.front() == '/') m_rest.remove_prefix(1);
            if (m_rest.empty()) return false;
            const auto cut = m_rest.find('/');
            const auto part = m_rest.substr(0, cut);
            // The slash itself stays in m_rest; the skipping loop drops it on the next round,
            // together with any repeated ones.
            m_rest.remove_prefix(cut == std::string_view::npos ? m_rest.size() : cut);
            if (part == ".") continue;
            out = {part == ".." ? Kind::ParentDir : Kind::Name, part};
            return true;
        }
    }

  private:
    std::string_view m_rest;
    bool m_pending_root = false;
    bool m_pending_cur_dir = false;
};

}  // namespace

int compare_paths(std::string_view a, std::string_view b) {
    if (a == b) return 0;
    Components left(a), right(b);
    Component l{}, r{};
    for (;;) {
        const bool has_l = left.next(l);
        const bool has_r = right.next(r);
        // A path that is the beginning of another sorts first: "a" before "a/b". When both end
        // together they are equal even if their bytes differ, as "a//b/" and "a/b" do.
        if (!has_l || !has_r) return has_l == has_r ? 0 : (has_l ? 1 : -1);
        if (l.kind != r.kind) return l.kind < r.kind ? -1 : 1;
        // std::string_view compares through char_traits<char>, i.e. as unsigned bytes.
        if (const int c = l.text.compare(r.text); c != 0) return c < 0 ? -1 : 1;
    }
}

std::optional<std::string_view> final_name(std::string_view path) {
    Components parts(path);
    Component part{}, last{Kind::Root, {}};
    bool any = false;
    while (parts.next(part)) {
        last = part;
        any = true;
    }
    // An empty path has no component at all and gives none; "a/." still gives "a".
    if (!any || last.kind != Kind::Name) return std::nullopt;
    return last.text;
}

void sort_unique_paths(std::vector<std::string>& paths) {
    // The sort must be stable: "a//b" and "a/b" compare equal, and the one that came first in the
    // input has to stay first for std::unique to keep it.
    std::stable_sort(paths.begin(), paths.end(), [](const std::string& x, const std::string& y) {
        return compare_paths(x, y) < 0;
    });
    const auto end = std::unique(
        paths.begin(), paths.end(),
        [](const std::string& x, const std::string& y) { return compare_paths(x, y) == 0; });
    paths.erase(end, paths.end());
}

}  // namespace kvr
