// The terminal's value formatting and table: the rounding and texts the window uses.
#include "cli/export_text.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/table.hpp"
#include "core/json.hpp"

namespace kvr::cli {
namespace {

// Ties are decided on the stored double, not on the decimal text in the source. 2.5 is exact and
// goes up to 3, while 9.995 is stored just below its tie and stays 9.99. A carry may add a digit,
// as 9.999 gives 10.00, and trailing zeros are kept to the requested number of digits.
TEST(CliFormat, NumbersRoundLikeThePageTiesUpward) {
    struct Case {
        double value;
        int digits;
        std::string_view text;
    };
    for (const auto& c : std::vector<Case>{
             {1.125, 2, "1.13"},  // an exact tie: upward, where printf would give 1.12
             {0.125, 2, "0.13"},
             {1.005, 2, "1.00"},  // 1.005 is stored just below the tie
             {2.5, 0, "3"},
             {9.995, 2, "9.99"},
             {9.999, 2, "10.00"},
             {29.97, 3, "29.970"},
             {0, 2, "0.00"},
             {999, 0, "999"},
         })
        EXPECT_EQ(to_fixed(c.value, c.digits), c.text) << c.value;
}

TEST(CliFormat, SizesDurationsAndBitrates) {
    // Size, duration and bitrate all show zero as a dash, not as a quantity.
    EXPECT_EQ(format_size(0, SizeUnits::Decimal), "-");
    EXPECT_EQ(format_size(999, SizeUnits::Decimal), "999 B");
    // 1125 / 1000 is 1.125, an exact tie, so this also covers the upward rounding inside
    // format_size.
    EXPECT_EQ(format_size(1125, SizeUnits::Decimal), "1.13 KB");
    EXPECT_EQ(format_size(1'500'000, SizeUnits::Decimal), "1.50 MB");
    EXPECT_EQ(format_size(999'999, SizeUnits::Decimal), "1000.00 KB");  // unit chosen first
    EXPECT_EQ(format_size(1024, SizeUnits::Binary), "1.00 KiB");
    // Sizes past 1000 TB stay in TB instead of moving to a larger unit.
    EXPECT_EQ(format_size(5'000'000'000'000'000, SizeUnits::Decimal), "5000.00 TB");
    EXPECT_EQ(format_duration(0), "-");
    EXPECT_EQ(format_duration(7'499), "0:07");
    EXPECT_EQ(format_duration(3'599'499), "59:59");
    // 3909 seconds are 1 h, 5 min and 9 s. Minutes get a leading zero only once hours are shown.
    EXPECT_EQ(format_duration(3'909'000), "1:05:09");
    EXPECT_EQ(format_bitrate(0), "-");
    // A small rate that is not zero still shows a number: 0.499 rounds to 0 kbps, not to a dash.
    EXPECT_EQ(format_bitrate(499), "0 kbps");
    EXPECT_EQ(format_bitrate(128'500), "129 kbps");
    EXPECT_EQ(format_bitrate(14'870'000), "14.87 Mbps");
}

// The shared table of cells, also run by the window's export test.
TEST(CliFormat, CsvFieldsCannotStartAFormulaAndQuoteEveryLineBreak) {
    std::ifstream in(std::filesystem::path(KVR_FIXTURES_DIR) / "csv_cases.json");
    std::stringstream text;
    text << in.rdbuf();
    const auto cases = Json::parse(text.str()).at("cases");
    // An empty list would let the loop below pass without checking a single field.
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases)
        EXPECT_EQ(csv_field(c.at("text").get<std::string>()), c.at("field").get<std::string>())
            << c.at("what").get<std::string>();
}

// name_order leaves the records where they are and returns their indices. Here 3 and 1 are "a.mkv"
// and "A.mkv", 0 and 7 the two equal "b.mkv", and 5 comes before 4 because 2 is less than 10.
TEST(CliFormat, NameOrderReadsNamesAsPeopleDo) {
    const std::vector<std::string> names = {"b.mkv",       "A.mkv",      "É.mkv", "a.mkv",
                                            "clip 10.mkv", "clip 2.mkv", "e.mkv", "b.mkv"};
    std::vector<MediaRecord> records(names.size());
    for (std::size_t i = 0; i < records.size(); ++i) records[i].file_name = names[i];
    // Case and accents count only between otherwise equal names (lower case first), digits
    // by value, equal names in their given order: the page's collator.
    EXPECT_EQ(name_order(records), (std::vector<std::size_t>{3, 1, 0, 7, 5, 4, 6, 2}));
}

TEST(CliTable, WidthsCountCellsAndCutWithAnEllipsis) {
    EXPECT_EQ(display_width("abc"), 3u);
    EXPECT_EQ(display_width("日本"), 4u);
    EXPECT_EQ(display_width("e\u0301"), 1u);
    EXPECT_EQ(fit_cell("abcdef", 6), "abcdef");
    EXPECT_EQ(fit_cell("abcdef", 4), "abc…");
    // The ellipsis takes one of the 4 cells. A second character would need 4 of the remaining 3,
    // so the result is only 3 cells wide.
    EXPECT_EQ(fit_cell("日本語", 4), "日…");
}

TEST(CliTable, FitsTheWidthNarrowingTheWidestColumnFirst) {
    std::vector<MediaRecord> records(2);
    records[0].file_name = std::string(60, 'n') + ".mkv";
    records[0].file_type = "Matroska";
    records[0].size_bytes = 1'500'000;
    records[1].file_name = "short.mp4";
    const auto order = name_order(records);
    // Without a width limit the 64-cell name must appear whole.
    const auto full = table_text(records, order, default_columns(), SizeUnits::Decimal, {});
    EXPECT_NE(full.find(records[0].file_name), std::string::npos);
    for (const std::size_t width : {100u, 60u, 20u}) {
        const auto text = table_text(records, order, default_columns(), SizeUnits::Decimal, width);
        std::istringstream lines(text);
        std::size_t count = 0;
        for (std::string line; std::getline(lines, line); ++count)
            EXPECT_LE(display_width(line), width) << line;
        // A header and one line for each record: narrowing must neither wrap a row nor drop one.
        EXPECT_EQ(count, 3u);
        EXPECT_NE(text.find("short.mp4"), std::string::npos) << text;
        EXPECT_NE(text.find("File"), std::string::npos) << text;
    }
    // At 100 cells every column is still there; the long name gave up its width.
    const auto narrow = table_text(records, order, default_columns(), SizeUnits::Decimal, 100);
    EXPECT_NE(narrow.find("Bitrate"), std::string::npos) << narrow;
    EXPECT_NE(narrow.find("…"), std::string::npos) << narrow;
    EXPECT_NE(narrow.find("1.50 MB"), std::string::npos) << narrow;
}

}  // namespace
}  // namespace kvr::cli
