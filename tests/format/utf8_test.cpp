// The UTF-8 path against decoding, the UTF-16 formatter and encoding, with
// chunk and block boundaries crossed on purpose.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "format.h"
#include "instruction_sets.h"
#include "literal_format.h"
#include "random_text.h"
#include "chunked.h"

namespace {

using pennwick::FormatOptions;
using pennwick::Layout;
using pennwick::LineBreak;
using pennwick::detail::InstructionSet;
using testing_support::StreamRun;

const std::string kMark = "\xEF\xBB\xBF";
std::string Spaces(std::size_t n) { return std::string(n, ' '); }

class Utf8EverySet : public ::testing::TestWithParam<InstructionSet> {
protected:
    StreamRun RunWith(Layout layout, const FormatOptions& options, std::vector<std::size_t> chunks) const {
        StreamRun run;
        run.layout = layout;
        run.options = options;
        run.engine.set = GetParam();
        run.chunks = std::move(chunks);
        return run;
    }
    // Both layouts, the given options, each way of cutting the input.
    void ExpectReference(const std::string& bytes, const FormatOptions& options, const std::string& what,
                         const std::vector<std::vector<std::size_t>>& cuts) const {
        for (Layout layout : {Layout::QQZone, Layout::Blog}) {
            const literal::Utf8Result expected = literal::FormatUtf8ThroughUtf16(bytes, layout, options);
            for (const auto& chunks : cuts) {
                const literal::Utf8Result got = testing_support::FormatUtf8InChunks(bytes, RunWith(layout, options, chunks));
                ASSERT_EQ(got.invalidAt, expected.invalidAt) << what << ", chunks of " << chunks[0];
                ASSERT_EQ(got.bytes, expected.bytes) << what << ", chunks of " << chunks[0];
            }
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Sets, Utf8EverySet, ::testing::ValuesIn(testing_support::InstructionSets()),
                         testing_support::SetName());

struct Utf8Example {
    const char* name;
    std::string input;
    std::string qqzone;  // empty when refused
    std::optional<std::uint64_t> invalidAt;
};

std::vector<Utf8Example> Utf8Examples() {
    const std::string title19 = "标题标题标题标题标题标题标题标题标题标";  // 19 characters
    return {
        {"Empty", "", Spaces(48), {}},
        {"ByteOrderMarkOnly", kMark, kMark + Spaces(48), {}},
        {"ByteOrderMarkNotCountedInFirstLine", kMark + title19 + "字\r\n段", kMark + title19 + "字\r\n" + Spaces(8) + "段", {}},
        {"SpaceLikeOfSeveralBytes", "a\xC2\xA0 b\xE3\x80\x80\tc", Spaces(48) + "abc", {}},
        {"LookAlikesStay", "\xC2\xA1\xE3\x80\x81\xE2\x80\x80", Spaces(48) + "\xC2\xA1\xE3\x80\x81\xE2\x80\x80", {}},
        {"TenFourByteCharactersAre20Units", std::string(10 * 1, ' ') + "😀😀😀😀😀😀😀😀😀😀\r\n段",
         "😀😀😀😀😀😀😀😀😀😀\r\n" + Spaces(8) + "段", {}},
        {"InvalidByte", "\xE6\xA0\x87\xFF\xFE", "", 3},
        {"TruncatedAtEnd", "ab\xE6\xA0", "", 2},
        {"InvalidAfterByteOrderMark", kMark + "a\x80", "", 4},
        {"Overlong", "a\xC0\x80", "", 1},
        {"OverlongThreeBytes", "a\xE0\x80\x80", "", 1},
        {"Surrogate", "ab\xED\xA0\x80", "", 2},
        {"PastTheLastCharacter", "\xF4\x90\x80\x80", "", 0},
        {"BadContinuation", "\xE3\x80\x41", "", 0},
        {"TruncatedFourBytes", "x\xF0\x9F\x98", "", 1},
        {"ByteOrderMarkTruncated", "\xEF\xBB", "", 0},
    };
}

void PrintTo(const Utf8Example& e, std::ostream* os) { *os << e.name; }

class Utf8ExampleTest : public ::testing::TestWithParam<Utf8Example> {};

TEST_P(Utf8ExampleTest, InOneChunkAndByteByByte) {
    const auto& c = GetParam();
    for (std::size_t chunk : {std::size_t{4096}, std::size_t{1}}) {
        StreamRun run;
        run.chunks = {chunk};
        const literal::Utf8Result got = testing_support::FormatUtf8InChunks(c.input, run);
        EXPECT_EQ(got.invalidAt, c.invalidAt);
        EXPECT_EQ(got.bytes, c.qqzone);
    }
}
TEST_P(Utf8ExampleTest, ReferenceAgrees) {
    const auto& c = GetParam();
    const literal::Utf8Result expected = literal::FormatUtf8ThroughUtf16(c.input, Layout::QQZone, {});
    EXPECT_EQ(expected.invalidAt, c.invalidAt);
    EXPECT_EQ(expected.bytes, c.qqzone);
}

INSTANTIATE_TEST_SUITE_P(Examples, Utf8ExampleTest, ::testing::ValuesIn(Utf8Examples()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8Survey, WhatTheTextHolds) {
    struct Case {
        std::string input;
        bool mark, cr, crLf, lf, nul;
    };
    const std::string block(63, 'a');
    const Case cases[] = {
        {"", false, false, false, false, false},
        {"a\r\nb", false, true, true, true, false},
        {"a\rb\n", false, true, false, true, false},
        {"a\n\n", false, false, false, true, false},
        {"a\rb", false, true, false, false, false},
        {std::string("a\0b", 3), false, false, false, false, true},
        {kMark + "x", true, false, false, false, false},
        {"x" + kMark, false, false, false, false, false},
        {block + "\r\n", false, true, true, true, false},  // the pair across a block's end
        {block + "\r", false, true, false, false, false},
    };
    for (const auto& c : cases) {
        for (std::size_t chunk : {std::size_t{1}, std::size_t{100}}) {
            pennwick::Utf8Survey survey(Layout::Blog);
            testing_support::FeedInChunks<char>(c.input, {chunk}, [&](std::string_view b) { survey.Feed(b); });
            survey.EndOfInput();
            EXPECT_EQ(survey.HasByteOrderMark(), c.mark) << c.input;
            EXPECT_EQ(survey.HasCr(), c.cr) << c.input;
            EXPECT_EQ(pennwick::detail::HasCrLf(survey), c.crLf) << c.input;
            EXPECT_EQ(survey.HasLf(), c.lf) << c.input;
            EXPECT_EQ(survey.HasNul(), c.nul) << c.input;
            EXPECT_EQ(survey.InputBytes(), c.input.size());
        }
    }
}

// Random texts rich in what the layouts care about, some made invalid (a lone
// surrogate, a byte changed), some with a byte-order mark; random options and
// random chunk sizes; the mode chosen after the survey, either way.
TEST_P(Utf8EverySet, EqualsReferenceOnRandomBytes) {
    std::mt19937 rng(99);
    for (unsigned i = 0; i < 6000; ++i) {
        std::string bytes = literal::EncodeUtf8(testing_support::RandomText(rng, 60));
        if (i % 5 == 0) bytes = kMark + bytes;
        if (i % 7 == 0 && !bytes.empty()) {
            bytes[std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(rng)] =
                static_cast<char>(std::uniform_int_distribution<int>(0x80, 0xFF)(rng));
        }
        StreamRun run = RunWith(i % 2 == 0 ? Layout::QQZone : Layout::Blog, testing_support::OptionsFrom(i), {});
        for (int k = 0; k < 3; ++k) run.chunks.push_back(std::uniform_int_distribution<std::size_t>(1, 150)(rng));
        run.outputBuffer = 4096 + i % 100;
        if (i % 3 == 0) run.planMode = i % 2 == 0 ? LineBreak::CrLf : LineBreak::Lf;
        run.countLength = i % 4 == 0;
        FormatOptions options = run.options;
        if (run.planMode) options.lineBreak = *run.planMode;
        const literal::Utf8Result expected = literal::FormatUtf8ThroughUtf16(bytes, run.layout, options);
        const literal::Utf8Result got = testing_support::FormatUtf8InChunks(bytes, run);
        ASSERT_EQ(got.invalidAt, expected.invalidAt) << "case " << i;
        ASSERT_EQ(got.bytes, expected.bytes) << "case " << i;
    }
}

// Long texts in large chunks, so that whole blocks come many at a time and
// the state between them (a CR at a block's end, a space across its edge,
// a run of breaks) is carried from block to block, each option in turn.
TEST_P(Utf8EverySet, EqualsReferenceOnLongTexts) {
    std::mt19937 rng(7);
    for (unsigned i = 0; i < 40; ++i) {
        std::u16string text;
        while (text.size() < 20000) text += testing_support::RandomText(rng, 60) + u"\r\n";
        const std::string bytes = literal::EncodeUtf8(text);
        StreamRun run = RunWith(i / 3 % 2 == 0 ? Layout::QQZone : Layout::Blog, testing_support::OptionsFrom(i),
                                {i % 4 == 0 ? bytes.size() : std::size_t{65536}});
        const literal::Utf8Result expected = literal::FormatUtf8ThroughUtf16(bytes, run.layout, run.options);
        const literal::Utf8Result got = testing_support::FormatUtf8InChunks(bytes, run);
        ASSERT_EQ(got.invalidAt, expected.invalidAt) << "case " << i;
        ASSERT_EQ(got.bytes, expected.bytes) << "case " << i;
    }
}

const std::vector<std::vector<std::size_t>> kCuts = {{4096}, {64}, {100}, {1}, {7, 61, 3}};

// Each piece at every offset from just before the first 64-byte block's end
// to past the second, and around reads of 100 bytes; the filler mixes ASCII
// and characters of three bytes, so pieces land on every byte of a block.
TEST_P(Utf8EverySet, PiecesAtEveryOffsetAcrossBlocksAndReads) {
    const std::string pieces[] = {" ", "\t", "\xC2\xA0", "\xE3\x80\x80", "\r\n", "\r\n\r\n \r\n", "\r",
                                  "\r \xE3\x80\x80\n", "\n", "a  b", "😀", "\r\n" + Spaces(70) + "\r\n"};
    for (unsigned options : {0u, 1u, 2u, 7u}) {
        for (const std::string& piece : pieces) {
            for (std::size_t at = 0; at < 140; ++at) {
                std::string bytes = std::string(at, 'x') + piece + "字字" + std::string(80, 'y') + "\r\n段";
                if (at % 3 == 1) bytes = "中" + bytes.substr(std::min<std::size_t>(3, at));
                ASSERT_NO_FATAL_FAILURE(ExpectReference(bytes, testing_support::OptionsFrom(options),
                                                        "piece at " + std::to_string(at), kCuts));
            }
        }
    }
}

// The first line's end on each side of 20 code units, near a block's end.
TEST_P(Utf8EverySet, FirstLineEndAroundBlockEnds) {
    for (std::size_t lead = 0; lead < 70; ++lead) {
        for (std::size_t units = 17; units < 23; ++units) {
            std::string line;
            for (std::size_t u = 0; u < units; ++u) line += u % 2 == 0 ? "中" : "b";
            const std::string bytes = std::string(lead, ' ') + line + "\r\n\r\n段\r\n末";
            ASSERT_NO_FATAL_FAILURE(ExpectReference(bytes, {}, "lead " + std::to_string(lead), kCuts));
            ASSERT_NO_FATAL_FAILURE(
                ExpectReference("\r\n" + bytes, testing_support::OptionsFrom(4), "opening, lead " + std::to_string(lead), kCuts));
        }
    }
}

// An invalid byte, or a sequence cut short, at every offset around a block's
// end and a read's: the refusal names its offset whatever the cut.
TEST_P(Utf8EverySet, InvalidBytesAtEveryOffset) {
    const std::string bad[] = {"\xFF", "\x80", "\xE3\x80", "\xF0\x9F\x98", "\xC2", "\xED\xA0\x80", "\xC1\xBF"};
    for (const std::string& b : bad) {
        for (std::size_t at = 0; at < 210; ++at) {
            const std::string filler = "中文 \r\nab\xE3\x80\x80";
            std::string bytes;
            while (bytes.size() < at) bytes += filler;
            bytes.resize(at, 'z');
            // Cut characters of the filler are made whole with ASCII first.
            const literal::Decoded prefix = literal::DecodeUtf8(bytes);
            if (prefix.invalidAt) bytes.resize(*prefix.invalidAt), bytes.resize(at, 'z');
            const std::string input = bytes + b + "tail";
            for (const auto& chunks : kCuts) {
                StreamRun run = RunWith(Layout::QQZone, {}, chunks);
                const literal::Utf8Result got = testing_support::FormatUtf8InChunks(input, run);
                ASSERT_EQ(got.invalidAt, std::optional<std::uint64_t>(at)) << "offset " << at << ", chunks of " << chunks[0];
                ASSERT_EQ(got.invalidAt, literal::FormatUtf8ThroughUtf16(input, Layout::QQZone, {}).invalidAt);
            }
        }
    }
}

TEST_P(Utf8EverySet, LengthLimitIsExact) {
    std::mt19937 rng(5);
    for (unsigned i = 0; i < 1000; ++i) {
        std::u16string text = testing_support::RandomText(rng, 30);
        const std::string bytes = literal::EncodeUtf8(text);
        if (literal::DecodeUtf8(bytes).invalidAt) continue;
        if (text.starts_with(u'\uFEFF')) text.erase(0, 1);  // a byte-order mark, not text
        const FormatOptions options = testing_support::OptionsFrom(i);
        const std::size_t expected = literal::Format(text, Layout::Blog, options).size();
        const std::uint64_t limit = std::uniform_int_distribution<std::size_t>(0, expected + 2)(rng);
        pennwick::Utf8Survey survey(Layout::Blog, options, true, {limit, GetParam()});
        testing_support::FeedInChunks<char>(bytes, {13}, [&](std::string_view b) { survey.Feed(b); });
        survey.EndOfInput();
        ASSERT_EQ(pennwick::detail::ResultLength(survey, options.lineBreak), expected) << i;
        if (expected > limit) {
            ASSERT_THROW((void)survey.Plan(), pennwick::TextTooLongError) << i;
        } else {
            ASSERT_NO_THROW((void)survey.Plan()) << i;
        }
    }
}

TEST(Utf8Survey, LargeInputNeedsTheLengthCounted) {
    pennwick::Utf8Survey survey(Layout::QQZone, {}, false, {100});
    survey.Feed(std::string(20, 'a'));
    survey.EndOfInput();
    EXPECT_TRUE(pennwick::Utf8Survey::MayPassLimit(20, 100));
    EXPECT_THROW((void)survey.Plan(), std::logic_error);
    EXPECT_FALSE(pennwick::Utf8Survey::MayPassLimit(1000000));
    EXPECT_TRUE(pennwick::Utf8Survey::MayPassLimit(400000000));
}

TEST(Utf8Writer, RefusesInputThatChanged) {
    pennwick::Utf8Survey survey(Layout::QQZone);
    survey.Feed("abc");
    survey.EndOfInput();
    pennwick::Utf8Writer writer(survey.Plan(), [](std::string_view) {});
    writer.Feed("abcd");
    EXPECT_THROW(writer.EndOfInput(), std::runtime_error);
}

}  // namespace
