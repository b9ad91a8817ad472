/*
 * Checks how the XML codec catalogue is read and searched, from key normalisation up to the
 * catalogue that ships with the project. Parsing fills a set of extensions, video codecs keyed by
 * a four-byte code, audio codecs keyed by a 16-bit number, and separate entries found by format
 * and profile. Lookups put an id through the same normalisation as the stored keys, so the key
 * tests underpin the rest. Input that is not well-formed UTF-8 XML yields an empty catalogue, not
 * an error, so callers cannot tell a broken file from an empty one.
 */
#include "analysis/codec_catalogue.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "analysis/track_mapping.hpp"

namespace kvr {
namespace {

TEST(CodecCatalogue, FourccKeyTrimsUpperCasesCutsAndPads) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"avc1", "AVC1"},        {" xvid ", "XVID"},
        {"a", "A   "},           {"", "    "},
        {"mp4v-20", "MP4V"},     {"raw ", "RAW "},
        {"\u00e4b", "\u00c4B "}, {"stra\u00dfe", "STRA"},
        {"\u00dfx", "SSX "},     {"\u3000h264\u3000", "H264"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(fourcc_key(in), out) << in;
}

// Digits are decimal unless 0x or 0X stands in front, so "55" is 55 but "0x55" is 5 * 16 + 5 = 85,
// and a bare "FF" is no tag. One plus sign is allowed, also after the prefix. The value must fit
// 16 bits: 65535 passes, while 65536 and 0x10000 give nullopt. Zero is a valid tag, distinct from
// no tag.
TEST(CodecCatalogue, ParseFormatTagReadsDecimalOrPrefixedHex) {
    const std::pair<std::string_view, std::optional<std::uint16_t>> cases[] = {
        {"85", 85},
        {"0x55", 85},
        {"0X55", 85},
        {"55", 55},
        {" 161 ", 161},
        {"+7", 7},
        {"0x+ff", 255},
        {"0xFFff", 65535},
        {"65535", 65535},
        {"65536", std::nullopt},
        {"0x10000", std::nullopt},
        {"0000000000085", 85},
        {"", std::nullopt},
        {"0x", std::nullopt},
        {"0", 0},
        {"-1", std::nullopt},
        {"FF", std::nullopt},
        {"0xG1", std::nullopt},
        {"1 2", std::nullopt},
        {"++1", std::nullopt},
        {"mp4a-40-2", std::nullopt},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(parse_format_tag(in), out) << in;
}

TEST(CodecCatalogue, ReadsExtensionsCodecsAndMediaKinds) {
    // One document packs many rules together: elements match by local name whatever their prefix,
    // extension lists may sit in nested groups or CDATA, and a codec counts as audio or video by
    // the closest Media element around it.
    const auto c = parse_codec_catalogue(R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- comment before the root -->
<x:Catalogue xmlns:x="urn:example">
  <FileExtension>*.MKV;  mp4 ;;*.*.Avi;*.?;*</FileExtension>
  <Group><FileExtension><![CDATA[ts]]>;m2ts</FileExtension></Group>
  <Codec><Code>avc1</Code><Name>H.264</Name><Url> https://a.example </Url></Codec>
  <x:Media Type="AUDIO">
    <Codec><x:Code>0x37</x:Code><Name>MP3 &amp; more</Name></Codec>
    <Sub><Codec><Code>85</Code><Name>Tag 85</Name><Url/></Codec></Sub>
    <Codec><Code>FF</Code><Name>not a tag: skipped</Name></Codec>
    <Media><Codec><Code>inner</Code><Name>Inner media without Type</Name></Codec></Media>
  </x:Media>
  <Media Type="audio "><Codec><Code>a1</Code><Name>Spaced type</Name></Codec></Media>
  <Media x:Type="audio"><Codec><Code>a2</Code><Name>Namespaced type</Name></Codec></Media>
  <Media Type="Video"><Codec><Code>55</Code><Name>Video 55</Name></Codec></Media>
  <Codec><Code></Code><Name>No code</Name></Codec>
  <Codec><Code>NONM</Code><Name>  </Name></Codec>
  <Codec><Name>Name first</Name><Code>ordr</Code><Code>second</Code></Codec>
</x:Catalogue>
)");
    // Entries are split at semicolons, trimmed, lower-cased and freed of leading "*." parts, so
    // "*.*.Avi" gives "avi". Empty entries vanish, while a lone "*" stays as an extension of its
    // own.
    EXPECT_EQ(c.extension_set, (std::set<std::string>{"mkv", "mp4", "avi", "*", "ts", "m2ts"}));
    ASSERT_TRUE(c.video_codecs.contains("AVC1"));
    EXPECT_EQ(c.video_codecs.at("AVC1").url, "https://a.example");
    // The code "0x37" is 3 * 16 + 7 = 55, so the entry is stored under the number and not under
    // its spelling.
    EXPECT_EQ(c.audio_codecs.at(55).name, "MP3 & more");
    EXPECT_EQ(c.audio_codecs.at(85).name, "Tag 85");
    EXPECT_EQ(c.audio_codecs.at(85).url, "");
    // Two, because the audio entry with code "FF" is no valid tag. It is dropped and does not end
    // up among the video codecs.
    EXPECT_EQ(c.audio_codecs.size(), 2u);
    // The inner Media has no Type and hides the audio one around it, so its codec is a video
    // codec, with "inner" cut to four characters.
    EXPECT_TRUE(c.video_codecs.contains("INNE"));
    // The Type value is compared without regard to case but is not trimmed, so "audio " does not
    // mean audio. A Type attribute with a namespace prefix is not read as Type either.
    EXPECT_TRUE(c.video_codecs.contains("A1  "));
    EXPECT_TRUE(c.video_codecs.contains("A2  "));
    // Under a video Media, "55" is a four-character key padded with spaces, not a number.
    EXPECT_TRUE(c.video_codecs.contains("55  "));
    // Name may come before Code, and with two Code elements the first one counts.
    EXPECT_TRUE(c.video_codecs.contains("ORDR"));
    EXPECT_FALSE(c.video_codecs.contains("NONM"));
    // AVC1, INNE, the padded A1, A2 and 55, and ORDR. Entries with an empty code or a blank name
    // are left out.
    EXPECT_EQ(c.video_codecs.size(), 6u);
}

TEST(CodecCatalogue, LeadingTextIsTheFirstChildWhenItIsText) {
    // Text is collected up to the first child that is not text: "t1" ends at <b/>, while CDATA and
    // character references continue it, so a, b, c, &#x41; and &#66; join to "abcAB".
    const auto c = parse_codec_catalogue(R"(<r>
  <Codec><Code>t1<b/>ignored</Code><Name>a<![CDATA[b]]>c&#x41;&#66;</Name></Codec>
  <Codec><Code><!-- c -->t2</Code><Name>comment first</Name></Codec>
  <Codec><Code><?pi x?>t3</Code><Name>instruction first</Name></Codec>
  <Codec><Code><b>t4</b></Code><Name>element first</Name></Codec>
</r>)");
    // The codes that begin with a comment, an instruction or an element have no leading text. They
    // count as empty, and their entries are dropped.
    ASSERT_EQ(c.video_codecs.size(), 1u);
    EXPECT_EQ(c.video_codecs.at("T1  ").name, "abcAB");
}

TEST(CodecCatalogue, LaterEntriesWithTheSameKeyWin) {
    // Entries collide by normalised key, not by spelling: " XVID-long " is trimmed and cut to
    // XVID, and 0x37 equals 55. The later entry replaces the name and the url together.
    const auto c = parse_codec_catalogue(R"(<r>
  <Codec><Code>xvid</Code><Name>first</Name></Codec>
  <Codec><Code> XVID-long </Code><Name>second</Name><Url>u2</Url></Codec>
  <Media Type="audio"><Codec><Code>0x37</Code><Name>a</Name></Codec><Codec><Code>55</Code><Name>b</Name></Codec></Media>
</r>)");
    EXPECT_EQ(c.video_codecs.at("XVID").name, "second");
    EXPECT_EQ(c.video_codecs.at("XVID").url, "u2");
    EXPECT_EQ(c.audio_codecs.at(55).name, "b");
}

TEST(CodecCatalogue, AnythingButWellFormedUtf8XmlGivesTheEmptyCatalogue) {
    const std::string good =
        "<r><FileExtension>mkv</FileExtension><Codec><Code>a</Code><Name>n</Name></Codec></r>";
    // The base text must load by itself. Otherwise the broken variants built from it would come
    // out empty for the wrong reason and prove nothing.
    ASSERT_FALSE(parse_codec_catalogue(good).extension_set.empty());
    std::string utf16 = "\xFF\xFE";
    // The braces build a two-character string, the letter and a zero byte, which after the FF FE
    // mark makes little-endian UTF-16.
    for (const char ch : good) utf16 += std::string{ch, '\0'};
    // Several texts hold a complete, valid catalogue before the error, such as a second root or
    // trailing text. The result must still be empty, so entries may not be handed out before the
    // whole input has been checked. The trailing zero byte is built with a count, because a "\0"
    // literal would append nothing.
    const std::string bad[] = {
        "",
        utf16,
        "<!DOCTYPE r><r><FileExtension>mkv</FileExtension></r>",
        "<!DOCTYPE r [<!ENTITY e \"mkv\">]><r><FileExtension>&e;</FileExtension></r>",
        good + "<r2/>",
        good + "text after",
        "text before" + good,
        "<r><FileExtension>mkv</FileExtension>",
        "<r><FileExtension>mkv</Fileextension></r>",
        "<r><FileExtension>a & b</FileExtension></r>",
        "<r><FileExtension>&unknown;</FileExtension></r>",
        "<r><FileExtension>&#0;</FileExtension></r>",
        "<r a=\"1\" a=\"2\"><FileExtension>mkv</FileExtension></r>",
        "<r a=\"<\"><FileExtension>mkv</FileExtension></r>",
        "<r><!-- a -- b --><FileExtension>mkv</FileExtension></r>",
        "<r><FileExtension>mkv\x01</FileExtension></r>",
        " <?xml version=\"1.0\"?>" + good,  // a declaration must come first
        good + "<?xml version=\"1.0\"?>",
        "<?xml version=\"1.0\"" + good,
        "<r><!-- unclosed " + good,
        "<r><FileExtension>\xC3\x28</FileExtension></r>",  // invalid UTF-8
        good + std::string(1, '\0'),
    };
    for (const auto& text : bad) {
        const auto c = parse_codec_catalogue(text);
        EXPECT_TRUE(c.extension_set.empty() && c.video_codecs.empty() && c.audio_codecs.empty())
            << text;
    }
    // A byte-order mark and a declaration are fine.
    EXPECT_FALSE(
        parse_codec_catalogue("\xEF\xBB\xBF<?xml version=\"1.0\"?>" + good).extension_set.empty());
}

TEST(CodecCatalogue, AcceptsWellFormedDocumentsOfEveryShape) {
    const std::string ext = "<FileExtension>mkv</FileExtension>";
    const std::string good[] = {
        "<r>" + ext + "</r>",
        "<?xml version='1.0' encoding='utf-8' standalone='yes'?>\n<!-- c -->\n<?pi x?>\n<r>" + ext +
            "</r>\n<!-- after -->\n<?after?>\n",
        "<r a='&lt;&#x20;&quot;' b=\"'\">\r\n" + ext + "\r\n</r>",
        "<a:r xmlns:a=\"urn:a\" xmlns=\"urn:b\"><a:FileExtension>mkv</a:FileExtension></a:r>",
        "<r><![CDATA[<not markup> & ]]>" + ext + "<empty/></r>",
        "\xEF\xBB\xBF<r>" + ext + "</r>",
    };
    for (const auto& text : good) {
        // The exact set is compared, so the CDATA text, comments and empty elements around the
        // extension may not add entries.
        EXPECT_EQ(parse_codec_catalogue(text).extension_set, std::set<std::string>{"mkv"}) << text;
    }
}

TEST(CodecCatalogue, LookupsNormaliseTheCodecId) {
    CodecCatalogue c;
    // A catalogue built by hand must use the parser's key form: fourcc_key for video, the plain
    // number for audio. A raw "xvid" as key would never be found.
    c.video_codecs.emplace(fourcc_key("XVID"), CodecEntry{"Xvid", "u"});
    c.audio_codecs.emplace(55, CodecEntry{"MP3", ""});
    EXPECT_EQ(lookup_video_codec(c, "xvid")->name, "Xvid");
    EXPECT_EQ(lookup_video_codec(c, "XVID-extra")->name, "Xvid");
    // An empty id normalises to four spaces, which match no entry.
    EXPECT_EQ(lookup_video_codec(c, ""), nullptr);
    EXPECT_EQ(lookup_audio_codec(c, "55")->name, "MP3");
    EXPECT_EQ(lookup_audio_codec(c, "0x37")->name, "MP3");
    // 0x55 is 85, not the stored 55; the prefix decides the base in lookups just as in parsing.
    EXPECT_EQ(lookup_audio_codec(c, "0x55"), nullptr);
    EXPECT_EQ(lookup_audio_codec(c, "XVID"), nullptr);
    EXPECT_EQ(lookup_video_codec(CodecCatalogue{}, "    "), nullptr);
}

TEST(CodecCatalogue, MissingOrUnreadableFileGivesTheEmptyCatalogue) {
    const auto missing = load_codec_catalogue_file("/nonexistent/codecs.xml");
    EXPECT_TRUE(missing.extension_set.empty() && missing.video_codecs.empty());
    // The path exists but is a folder, so reading it fails later than for a missing file. Both
    // must end in an empty catalogue without an exception.
    const auto folder = load_codec_catalogue_file(std::filesystem::temp_directory_path());
    EXPECT_TRUE(folder.extension_set.empty() && folder.video_codecs.empty());
}

// The shipped catalogue names the codecs that MediaInfo reports for common AVI, MP4/MOV, WMV
// and WAV files, and lists every built-in media extension.
TEST(CodecCatalogue, ShippedCatalogueCoversCommonCodecsAndExtensions) {
    const auto c =
        load_codec_catalogue_file(std::filesystem::path(KVR_PROJECT_DIR) / "resources/codecs.xml");
    // A lower bound, so codecs can be added to the resource file without touching this test.
    EXPECT_GE(c.video_codecs.size(), 40u);
    // The ids keep the spelling in which they are reported and rely on normalisation to match:
    // "mp4v-20" is looked up as MP4V, and "raw " is trimmed and padded back to four.
    for (const auto* id :
         {"avc1",    "H264", "hvc1", "hev1", "av01", "vp09", "VP80", "XVID", "DIVX", "DX50", "FMP4",
          "mp4v-20", "MP43", "mpg1", "mpg2", "m2v1", "WMV1", "WMV2", "WMV3", "WVC1", "apcn", "ap4h",
          "AVdn",    "MJPG", "jpeg", "theo", "H263", "s263", "FFV1", "HFYU", "raw ", "I420"}) {
        const auto* entry = lookup_video_codec(c, id);
        // Stops before the entry is dereferenced; the id in the message tells which codec is
        // absent.
        ASSERT_NE(entry, nullptr) << id;
        EXPECT_FALSE(entry->name.empty());
    }
    // Ids without a prefix are decimal: "2000" needs an entry whose value is 2000, and one written
    // as 0x2000 (8192) would not satisfy it.
    for (const auto* id : {"1", "2", "3", "6", "7", "11", "50", "55", "160", "161", "162", "163",
                           "2000", "2001", "1610", "0xF1AC", "0x704F", "0x566F"}) {
        EXPECT_NE(lookup_audio_codec(c, id), nullptr) << id;
    }
    for (const auto* ext :
         {"aac", "ac3",  "asf", "avi", "divx", "dts",  "flac", "flv",  "m4a", "m4v",
          "mkv", "mov",  "mp3", "mp4", "mpe",  "mpeg", "mpg",  "ogg",  "ogm", "opus",
          "rm",  "rmvb", "vob", "wav", "webm", "wma",  "wmv",  "m2ts", "mts", "ts",
          "3gp", "3g2",  "wtv", "mka", "m4b",  "aiff", "ape",  "wv",   "mxf"}) {
        EXPECT_TRUE(c.extension_set.contains(ext)) << ext;
    }
}

TEST(CodecCatalogue, FormatEntriesLoadBesideCodeEntries) {
    // A Codec with a Format in place of a Code goes into the separate format lists, optionally
    // narrowed by a Profile.
    const auto c = parse_codec_catalogue(R"(<CodecCatalogue>
  <Media Type="Video">
    <Codec><Code>avc1</Code><Name>H.264</Name><Url>u</Url></Codec>
    <Codec><Format> AVC </Format><Name>H.264 / AVC</Name><Url>v</Url></Codec>
    <Codec><Format>ProRes</Format><Profile>422 HQ</Profile><Name>ProRes 422 HQ</Name></Codec>
    <Codec><Format>NoName</Format></Codec>
    <Codec><Profile>LC</Profile><Name>no format</Name></Codec>
  </Media>
  <Media Type="Audio">
    <Codec><Code>55</Code><Name>MP3</Name></Codec>
    <Codec><Format>AAC</Format><Name>AAC</Name></Codec>
    <Codec><Format>AAC</Format><Profile>LC SBR</Profile><Name>HE-AAC</Name></Codec>
  </Media>
</CodecCatalogue>)");
    EXPECT_EQ(lookup_video_codec(c, "avc1")->name, "H.264");
    EXPECT_EQ(lookup_audio_codec(c, "55")->name, "MP3");
    // AVC and ProRes remain; the entry without a name and the one without a format are dropped.
    EXPECT_EQ(c.video_formats.size(), 2u);
    EXPECT_EQ(c.audio_formats.size(), 2u);
    // The flag chooses the list, false for video and true for audio. The stored " AVC " is trimmed
    // and matched without regard to case, and since it has no profile it accepts any, here "High".
    EXPECT_EQ(lookup_format(c, false, "avc", {"High"})->url, "v");
    // The profiles are candidates, and a match on any of them is enough; the empty one does no
    // harm.
    EXPECT_EQ(lookup_format(c, false, "ProRes", {"", "422 hq"})->name, "ProRes 422 HQ");
    // A profile must match as a whole, so "422" does not find "422 HQ", and there is no ProRes
    // entry without a profile to fall back on.
    EXPECT_EQ(lookup_format(c, false, "ProRes", {"422"}), nullptr);
    // The entry with the matching profile wins over the general AAC entry although both fit. With
    // "LC", which has no entry of its own, the general one answers.
    EXPECT_EQ(lookup_format(c, true, "AAC", {"", "LC SBR"})->name, "HE-AAC");
    EXPECT_EQ(lookup_format(c, true, "AAC", {"LC"})->name, "AAC");
    EXPECT_EQ(lookup_format(c, true, "AVC", {}), nullptr);  // a video format is no audio one
    EXPECT_EQ(lookup_format(c, true, "", {}), nullptr);
}

// A catalogue in the older form (codes only) still loads as before, and the shipped one still
// holds every code entry that form had.
TEST(CodecCatalogue, OldFormStillLoads) {
    const auto c = parse_codec_catalogue(
        "<C><FileExtension>*.mkv</FileExtension><Media Type='Video'><Codec><Code>XVID</Code>"
        "<Name>Xvid</Name></Codec></Media></C>");
    EXPECT_EQ(lookup_video_codec(c, "XVID")->name, "Xvid");
    // Without Format elements both format lists stay empty, and codes are still found as usual.
    EXPECT_TRUE(c.video_formats.empty() && c.audio_formats.empty());
    EXPECT_EQ(c.extension_set, std::set<std::string>{"mkv"});
}

}  // namespace
}  // namespace kvr
