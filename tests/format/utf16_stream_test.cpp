// The UTF-16 path for a text in pieces against the reference, with piece and
// block boundaries crossed on purpose.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "chunked.h"
#include "format.h"
#include "instruction_sets.h"
#include "literal_format.h"
#include "random_text.h"

namespace {

using pennwick::FormatOptions;
using pennwick::Layout;
using pennwick::LineBreak;
using pennwick::detail::InstructionSet;
using testing_support::StreamRun;

// Runs the UTF-16 path in two passes, a survey that reads the text and makes a plan and a writer
// that produces the result, with the text cut into pieces. The output must equal what the oracle
// gives for the whole text, so no cut may show in it. The parameterised tests repeat this for the
// available instruction sets, with random cuts and with cuts placed around block ends. The plain
// tests at the end cover what a survey reports, when it refuses to plan, and how the writer
// notices a text that differs from the surveyed one.
class Utf16StreamEverySet : public ::testing::TestWithParam<InstructionSet> {
protected:
    // Sets what the tests have in common and leaves the line-break mode, the length counting and
    // the output buffer at their defaults for a test to override.
    StreamRun RunWith(Layout layout, const FormatOptions& options, std::vector<std::size_t> chunks) const {
        StreamRun run;
        run.layout = layout;
        run.options = options;
        run.engine.set = GetParam();
        run.chunks = std::move(chunks);
        return run;
    }
};

INSTANTIATE_TEST_SUITE_P(Sets, Utf16StreamEverySet, ::testing::ValuesIn(testing_support::InstructionSets()),
                         testing_support::SetName());

// Random texts, options, pieces and output buffers; the mode chosen after
// the survey, either way; the length counted or not.
TEST_P(Utf16StreamEverySet, EqualsReferenceOnRandomTexts) {
    std::mt19937 rng(41);
    for (unsigned i = 0; i < 6000; ++i) {
        const std::u16string text = testing_support::RandomText(rng, 80);
        StreamRun run = RunWith(i % 2 == 0 ? Layout::QQZone : Layout::Blog, testing_support::OptionsFrom(i), {});
        for (int k = 0; k < 3; ++k) run.chunks.push_back(std::uniform_int_distribution<std::size_t>(1, 80)(rng));
        // Varies the buffer from 4096 to 4195 units, so the places where output is handed over
        // shift from case to case.
        run.outputBuffer = 4096 + i % 100;
        // Even cases choose CrLf and odd ones Lf. Since even cases also use the QQ Zone layout,
        // CrLf is paired with it here and Lf with the blog layout.
        if (i % 3 == 0) run.planMode = i % 2 == 0 ? LineBreak::CrLf : LineBreak::Lf;
        run.countLength = i % 4 == 0;
        FormatOptions options = run.options;
        // The oracle has no separate choice after a survey, so the late mode is written into its
        // options. It replaces the mode the options asked for.
        if (run.planMode) options.lineBreak = *run.planMode;
        ASSERT_EQ(testing_support::FormatUtf16InChunks(text, run), literal::Format(text, run.layout, options))
            << "case " << i;
    }
}

// Each piece at every offset across the first blocks' ends (32 units, 64
// with AVX-512), with pieces of a block, of one unit more, of single units
// and of odd sizes; a surrogate pair and CR LF split by every cut.
TEST_P(Utf16StreamEverySet, PiecesAtEveryOffsetAcrossBlocksAndReads) {
    const std::u16string pieces[] = {u" ", u"\u3000", u"\r\n", u"\r\n\r\n \r\n", u"\r", u"\r \u3000\n", u"\n",
                                     u"a  b", u"\U0001F600", u"\r\n" + std::u16string(40, u' ') + u"\r\n"};
    // No text here is longer than 188 units, so the cut of 4096 passes it whole and serves as the
    // unsplit case.
    const std::vector<std::vector<std::size_t>> cuts = {{4096}, {32}, {33}, {1}, {7, 29, 3}};
    for (unsigned options : {0u, 1u, 2u, 7u}) {
        for (const std::u16string& piece : pieces) {
            for (std::size_t at = 0; at < 100; ++at) {
                // The run of x pushes the piece across the ends at 32, 64 and 96 units. The tail
                // adds text of both scripts and a further break, so state carried wrongly past the
                // piece would show later.
                const std::u16string text = std::u16string(at, u'x') + piece + u"字字" + std::u16string(40, u'y') + u"\r\n段";
                for (Layout layout : {Layout::QQZone, Layout::Blog}) {
                    // Computed once for each layout and compared with all five cuts, since the
                    // result must not depend on them.
                    const std::u16string expected = literal::Format(text, layout, testing_support::OptionsFrom(options));
                    for (const auto& chunks : cuts) {
                        ASSERT_EQ(testing_support::FormatUtf16InChunks(
                                      text, RunWith(layout, testing_support::OptionsFrom(options), chunks)),
                                  expected)
                            << "piece at " << at << ", chunks of " << chunks[0];
                    }
                }
            }
        }
    }
}

TEST_P(Utf16StreamEverySet, LengthLimitIsExact) {
    std::mt19937 rng(6);
    for (unsigned i = 0; i < 1000; ++i) {
        const std::u16string text = testing_support::RandomText(rng, 30);
        const FormatOptions options = testing_support::OptionsFrom(i);
        const std::size_t expected = literal::Format(text, Layout::Blog, options).size();
        const std::uint64_t limit = std::uniform_int_distribution<std::size_t>(0, expected + 2)(rng);
        // The third argument asks for the length to be counted, which an exact limit needs.
        pennwick::Utf16Survey survey(Layout::Blog, options, true, {limit, GetParam()});
        // Neither 32 nor 64 is a multiple of 13, so piece ends keep falling at different places
        // inside the blocks. Feeding must not throw even when the limit is passed; the refusal
        // comes from Plan.
        testing_support::FeedInChunks<char16_t>(text, {13}, [&](std::u16string_view t) { survey.Feed(t); });
        survey.EndOfInput();
        if (expected > limit) {
            ASSERT_THROW((void)survey.Plan(), pennwick::TextTooLongError) << i;
        } else {
            ASSERT_NO_THROW((void)survey.Plan()) << i;
        }
    }
}

TEST(Utf16Survey, WhatTheTextHolds) {
    struct Case {
        std::u16string text;
        // A flag tells whether the character occurs at all, alone or in a pair: CR LF sets both.
        bool cr, lf;
    } cases[] = {{u"", false, false}, {u"a\nb", false, true}, {u"a\rb", true, false}, {u"a\r\nb", true, true},
                 // found after the layout's start is settled
                 {u"a\nb\nc\n" + std::u16string(100, u'x') + u"\r", true, true}};
    for (const Case& c : cases) {
        // Single units split CR LF between two feeds, while 64 lets the short texts arrive whole.
        for (std::size_t chunk : {1u, 64u}) {
            pennwick::Utf16Survey survey(Layout::QQZone);
            testing_support::FeedInChunks<char16_t>(c.text, {chunk}, [&](std::u16string_view t) { survey.Feed(t); });
            survey.EndOfInput();
            EXPECT_EQ(survey.HasCr(), c.cr) << c.text.size();
            EXPECT_EQ(survey.HasLf(), c.lf) << c.text.size();
            EXPECT_EQ(survey.InputUnits(), c.text.size());
        }
    }
}

TEST(Utf16Survey, LargeTextNeedsTheLengthCounted) {
    // Twenty units of text stay twenty, as the first line is long enough to need no prefix, so the
    // limit of 100 is not passed. Plan throws because counting was switched off while the limit is
    // this low.
    pennwick::Utf16Survey survey(Layout::QQZone, {}, false, {100});
    survey.Feed(std::u16string(20, u'a'));
    survey.EndOfInput();
    EXPECT_THROW((void)survey.Plan(), std::logic_error);
}

TEST(Utf16Writer, RefusesTextThatChanged) {
    pennwick::Utf16Survey survey(Layout::QQZone);
    survey.Feed(u"abc");
    survey.EndOfInput();
    pennwick::Utf16Writer writer(survey.Plan(), [](std::u16string_view) {});
    // One unit more than was surveyed. Feed takes it without complaint, and the mismatch is
    // reported at EndOfInput, so a caller has to make that call before relying on the output.
    writer.Feed(u"abcd");
    EXPECT_THROW(writer.EndOfInput(), std::runtime_error);
}

}  // namespace
