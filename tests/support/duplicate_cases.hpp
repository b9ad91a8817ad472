#pragma once
// Test helper: the shared table of duplicate cases (tests/fixtures/duplicate_cases.json), each
// made into real files in a folder of its own.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "tests/support/temp_dir.hpp"

namespace kvr::test {

// The cases in table order.
inline std::vector<Json> duplicate_cases() {
    std::ifstream in(std::filesystem::path(KVR_FIXTURES_DIR) / "duplicate_cases.json");
    std::stringstream text;
    text << in.rdbuf();
    return Json::parse(text.str()).at("cases").get<std::vector<Json>>();
}

// Writes the case's files into `folder` (inside `dir`): text, hex bytes, or a hard link.
inline std::filesystem::path make_case_files(const TempDir& dir, const Json& c,
                                             const std::string& folder) {
    const auto root = dir / folder;
    std::filesystem::create_directories(root);
    for (const auto& file : c.at("files")) {
        const auto name = file.at("name").get<std::string>();
        if (file.contains("linkTo")) {
            std::filesystem::create_hard_link(root / file.at("linkTo").get<std::string>(),
                                              root / name);
            continue;
        }
        std::string bytes;
        if (file.contains("hex")) {
            const auto hex = file.at("hex").get<std::string>();
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
                bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        } else {
            bytes = file.at("text").get<std::string>();
        }
        std::ofstream(root / name, std::ios::binary) << bytes;
    }
    return root;
}

}  // namespace kvr::test
