// The formatter against worked examples and against the step-by-step oracle.
#include "format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "instruction_sets.h"
#include "literal_format.h"
#include "random_text.h"

namespace {

using pennwick::FormatForBlog;
using pennwick::FormatForQQZone;
using pennwick::FormatOptions;
using pennwick::Indent;
using pennwick::Layout;
using pennwick::LineBreak;
using pennwick::TextTooLongError;
using pennwick::detail::Engine;
using pennwick::detail::InstructionSet;
using pennwick::detail::kMaxTextLength;

// Holds the formatter to two standards: tables of inputs with results written out by hand, and the
// literal:: oracle, which must reproduce the same tables. Because the oracle is tied to the
// tables, the later tests can compare the formatter with it on random and constructed texts whose
// results nobody wrote down. Those runs go through pennwick::detail, where the instruction set and
// the length limit can be chosen. Other tests cover option checks, pairing of plans with writers,
// repeated formatting and the exact length limit. The string builders and constants at the top are
// shared by both tables, so changing one moves many expectations at once.
std::u16string S(std::size_t n) { return std::u16string(n, u' '); }
// The default character is a single UTF-16 unit, so n is the line's length as the formatter
// measures it: Units(19) is a short first line, Units(20) is not.
std::u16string Units(std::size_t n, char16_t c = u'字') { return std::u16string(n, c); }

// Each character is a surrogate pair, so the result has 2n units: Astral(10) reaches the 20 units
// of a long line and Astral(9), with 18, stays short. It shows that units are counted, not
// characters.
std::u16string Astral(int n) {
    std::u16string text;
    for (int i = 0; i < n; ++i) text += u"\U0001F600";
    return text;
}

// Must stay above Q8 and B4, which are built from it: constants at namespace scope in one file are
// initialised in the order they are defined.
const std::u16string CRLF = u"\r\n";
// What a run of line breaks becomes in the QQ Zone layout, whatever its length: one CR LF and
// eight spaces. B4 is the blog counterpart with four.
const std::u16string Q8 = CRLF + S(8);
const std::u16string B4 = CRLF + S(4);

// One input with its result in both layouts. The name becomes part of the test's name, so it has
// to be unique in its table and made of letters, digits or underscores.
struct Example {
    const char* name;
    std::u16string input;
    std::u16string qqzone;
    std::u16string blog;
};

const std::u16string P = u"段落正文";
const std::u16string P2 = u"第二段";

// The opening-break rows separate the layouts. QQ Zone keeps the break, so its first line is
// empty, hence short, and gets the 48-space prefix. Blog drops the break but leaves its four
// spaces, which count: with a title of 15 units the line has 4 + 15 = 19 and is prefixed, giving
// S(52); with 16 it has 20 and keeps just S(4). Space-like characters go before breaks are looked
// for, which is why CR, space, LF acts as a break.
std::vector<Example> Examples() {
    return {
        {"Empty", u"", S(48), S(48)},
        {"OnlySpaceLike", u" \t\u00A0\u3000  ", S(48), S(48)},
        {"LongSingleLineGetsPrefix", u"a b\tc" + Units(40), S(48) + u"abc" + Units(40),
         S(48) + u"abc" + Units(40)},
        {"Title19IsShort", Units(19) + CRLF + P, S(48) + Units(19) + Q8 + P,
         S(48) + Units(19) + B4 + P},
        {"Line20IsNotShort", Units(20) + CRLF + P, Units(20) + Q8 + P, Units(20) + B4 + P},
        {"TwoBreaksCollapse", Units(20) + CRLF + CRLF + P, Units(20) + Q8 + P,
         Units(20) + B4 + P},
        {"ThreeBreaksCollapse", Units(20) + CRLF + CRLF + CRLF + P, Units(20) + Q8 + P,
         Units(20) + B4 + P},
        {"FiveBreaksCollapse", Units(20) + CRLF + CRLF + CRLF + CRLF + CRLF + P,
         Units(20) + Q8 + P, Units(20) + B4 + P},
        {"SpaceOnlyLineVanishes", Units(20) + CRLF + u" \t\u3000\u00A0" + CRLF + P,
         Units(20) + Q8 + P, Units(20) + B4 + P},
        {"TrailingBreakIndented", Units(20) + CRLF + P + CRLF, Units(20) + Q8 + P + Q8,
         Units(20) + B4 + P + B4},
        {"OpeningBreakTitle15", CRLF + Units(15) + CRLF + P,
         S(48) + Q8 + Units(15) + Q8 + P, S(52) + Units(15) + B4 + P},
        {"OpeningBreakTitle16", CRLF + Units(16) + CRLF + P,
         S(48) + Q8 + Units(16) + Q8 + P, S(4) + Units(16) + B4 + P},
        {"SeveralBlankLinesAtStart", CRLF + u"  " + CRLF + u"\t" + CRLF + Units(16) + CRLF + P,
         S(48) + Q8 + Units(16) + Q8 + P, S(4) + Units(16) + B4 + P},
        {"OnlyBreaksAndSpaces", u" \r\n\t\r\n\u3000\r\n", S(48) + Q8, S(52)},
        {"LoneLineFeedsAreText", u"a\nb\n\nc", S(48) + u"a\nb\n\nc", S(48) + u"a\nb\n\nc"},
        {"LoneCRIsText", Units(20) + u"\r" + CRLF + u"\r\r" + CRLF + CRLF + P,
         Units(20) + u"\r" + Q8 + u"\r\r" + Q8 + P, Units(20) + u"\r" + B4 + u"\r\r" + B4 + P},
        {"LoneCRBetweenBreaksEndsRun", Units(20) + CRLF + u"\r" + CRLF + P,
         Units(20) + Q8 + u"\r" + Q8 + P, Units(20) + B4 + u"\r" + B4 + P},
        {"SpaceBetweenCRAndLFMakesABreak", Units(20) + u"\r \n" + P, Units(20) + Q8 + P,
         Units(20) + B4 + P},
        {"LatinWordsJoin", u"hello world", S(48) + u"helloworld", S(48) + u"helloworld"},
        {"OtherSpacesStay", u"a\u2002b\u200Bc\uFEFF\v\f", S(48) + u"a\u2002b\u200Bc\uFEFF\v\f",
         S(48) + u"a\u2002b\u200Bc\uFEFF\v\f"},
        {"TenAstralCharactersAre20Units", Astral(10) + CRLF + P, Astral(10) + Q8 + P,
         Astral(10) + B4 + P},
        {"NineAstralCharactersAreShort", Astral(9) + CRLF + P, S(48) + Astral(9) + Q8 + P,
         S(48) + Astral(9) + B4 + P},
        {"TitleAndParagraphs",
         u"标题" + CRLF + CRLF + u"第一\u3000段\u3000落" + CRLF + CRLF + CRLF + P2,
         S(48) + u"标题" + Q8 + u"第一段落" + Q8 + P2, S(48) + u"标题" + B4 + u"第一段落" + B4 + P2},
    };
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Example.
// It makes a failure show the row's name instead of a dump of the object's bytes.
void PrintTo(const Example& e, std::ostream* os) { *os << e.name; }

class FormatExample : public ::testing::TestWithParam<Example> {};

TEST_P(FormatExample, QQZone) { EXPECT_EQ(FormatForQQZone(GetParam().input), GetParam().qqzone); }
TEST_P(FormatExample, Blog) { EXPECT_EQ(FormatForBlog(GetParam().input), GetParam().blog); }
// Holds the oracle to the handwritten results too. Without this, a mistake shared by oracle and
// formatter would pass unnoticed in the random comparisons further down.
TEST_P(FormatExample, OracleAgrees) {
    EXPECT_EQ(literal::FormatForQQZone(GetParam().input), GetParam().qqzone);
    EXPECT_EQ(literal::FormatForBlog(GetParam().input), GetParam().blog);
}

// The lambda replaces GoogleTest's numeric suffixes with the row names, so a single row can be
// picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Examples, FormatExample, ::testing::ValuesIn(Examples()),
                         [](const auto& info) { return std::string(info.param.name); });

// Sets the count without checking it. The range test depends on that, as it passes values such as
// 0 and 9 through here to see them refused later.
FormatOptions Ideographic(int n) {
    FormatOptions o;
    o.indent = Indent::Ideographic;
    o.ideographicIndent = n;
    return o;
}
FormatOptions LatinSpaces() {
    FormatOptions o;
    o.keepLatinSpaces = true;
    return o;
}
FormatOptions LfBreaks() {
    FormatOptions o;
    o.lineBreak = LineBreak::Lf;
    return o;
}
std::u16string I(std::size_t n) { return std::u16string(n, u'\u3000'); }
const std::u16string LF = u"\n";

// Unlike Example, a row names one layout and one set of options, since the options can change the
// result differently in each layout.
struct OptionExample {
    const char* name;
    std::u16string input;
    Layout layout;
    FormatOptions options;
    std::u16string expected;
};

// LatinSpaceCountsTowardFirstLine shows the order of the rules: nine letters, two spaces and ten
// letters become 9 + 1 + 10 = 20 units, so no prefix is added, while dropping the space would
// leave 19 and bring it in. A space survives just between Latin characters and in a run of plain
// spaces; a tab, U+00A0 or U+3000 in the run removes it whole. In Lf mode a CR is text, so CR LF
// leaves its CR at the end of the line.
std::vector<OptionExample> OptionExamples() {
    const Layout Q = Layout::QQZone;
    const Layout B = Layout::Blog;
    return {
        {"IdeographicIndentTwo", u"标题\r\n\r\n第一段\r\n" + P, Q, Ideographic(2),
         S(48) + u"标题" + CRLF + I(2) + u"第一段" + CRLF + I(2) + P},
        {"IdeographicIndentOneAndEight", Units(20) + CRLF + P, B, Ideographic(8), Units(20) + CRLF + I(8) + P},
        {"IdeographicIndentOne", Units(20) + CRLF + P, Q, Ideographic(1), Units(20) + CRLF + I(1) + P},
        // The dropped opening break leaves its indent, which counts toward
        // the first line: 2 + 17 is short, 2 + 18 is not.
        {"IdeographicOpeningBreakShort", CRLF + Units(17) + CRLF + P, B, Ideographic(2),
         S(48) + I(2) + Units(17) + CRLF + I(2) + P},
        {"IdeographicOpeningBreakLong", CRLF + Units(18) + CRLF + P, B, Ideographic(2),
         I(2) + Units(18) + CRLF + I(2) + P},
        {"IdeographicPrefixStaysSpaces", u"短", Q, Ideographic(2), S(48) + u"短"},
        {"LatinWordsKeepOneSpace", u"Hello   World 2013 年", Q, LatinSpaces(), S(48) + u"Hello World 2013年"},
        {"LatinSpaceBesideOtherSpaceGoes", u"a \t b a\u3000 b a \u00A0b", Q, LatinSpaces(), S(48) + u"ab ab ab"},
        {"LatinSpaceBesideCjkGoes", u"中 a b 文", Q, LatinSpaces(), S(48) + u"中a b文"},
        {"LatinSpaceAtEdgesGoes", u" a b ", Q, LatinSpaces(), S(48) + u"a b"},
        {"LatinSpaceBesideBreakGoes", u"a \r\n b" + Units(20), Q, LatinSpaces(), S(48) + u"a" + Q8 + u"b" + Units(20)},
        {"LatinSpaceCountsTowardFirstLine", u"abcdefghi  jklmnopqrs" + CRLF + P, Q, LatinSpaces(),
         u"abcdefghi jklmnopqrs" + Q8 + P},
        {"LineFeedBreaks", Units(20) + u"\n \n\t\n" + P + u"\n", Q, LfBreaks(), Units(20) + LF + S(8) + P + LF + S(8)},
        {"LineFeedShortTitle", u"题\n" + P, B, LfBreaks(), S(48) + u"题" + LF + S(4) + P},
        {"LineFeedOpeningBreakDropped", LF + Units(16) + u"\n" + P, B, LfBreaks(), S(4) + Units(16) + LF + S(4) + P},
        {"LineFeedModeCRIsText", Units(20) + u"\r\n\r" + P, Q, LfBreaks(), Units(20) + u"\r" + LF + S(8) + u"\r" + P},
        {"LineFeedModeNoBreak", u"a\r\rb", Q, LfBreaks(), S(48) + u"a\r\rb"},
    };
}

void PrintTo(const OptionExample& e, std::ostream* os) { *os << e.name; }

class FormatOptionExample : public ::testing::TestWithParam<OptionExample> {};

TEST_P(FormatOptionExample, Formatter) {
    const auto& c = GetParam();
    EXPECT_EQ(pennwick::Format(c.input, c.layout, c.options), c.expected);
}
// The oracle must apply the options as the table says, because the random tests with options use
// it as their reference.
TEST_P(FormatOptionExample, OracleAgrees) {
    const auto& c = GetParam();
    EXPECT_EQ(literal::Format(c.input, c.layout, c.options), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Options, FormatOptionExample, ::testing::ValuesIn(OptionExamples()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Format, DefaultOptionsAreTheLayouts) {
    // A fixed seed repeats the same texts from run to run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 rng(3);
    for (int i = 0; i < 2000; ++i) {
        const std::u16string text = testing_support::RandomText(rng, 30);
        ASSERT_EQ(pennwick::Format(text, Layout::QQZone), FormatForQQZone(text));
        ASSERT_EQ(pennwick::Format(text, Layout::Blog), FormatForBlog(text));
    }
}

TEST(Format, IdeographicIndentOutOfRangeIsRefused) {
    // The values 0 and 9 lie just outside the accepted range; its ends, 1 and 8, are shown to work
    // by rows of OptionExamples.
    for (int n : {-1, 0, 9, 100}) {
        EXPECT_THROW((void)pennwick::Format(u"a", Layout::QQZone, Ideographic(n)), std::invalid_argument) << n;
        // The surveys refuse the options when they are constructed, before any text is fed.
        EXPECT_THROW((void)pennwick::Utf8Survey(Layout::QQZone, Ideographic(n)), std::invalid_argument) << n;
        EXPECT_THROW((void)pennwick::Utf16Survey(Layout::QQZone, Ideographic(n)), std::invalid_argument) << n;
        // A plan made by hand is checked by the writer it is handed to.
        pennwick::FormatPlan plan;
        plan.options = Ideographic(n);
        EXPECT_THROW((void)pennwick::Utf8Writer(plan, [](std::string_view) {}), std::invalid_argument) << n;
        // The unit has to match the writer here. A mismatch throws std::invalid_argument as well,
        // so the test could pass without the indent ever being looked at.
        plan.unit = pennwick::PlanUnit::Utf16CodeUnit;
        EXPECT_THROW((void)pennwick::Utf16Writer(plan, [](std::u16string_view) {}), std::invalid_argument) << n;
    }
    FormatOptions spaces;
    spaces.ideographicIndent = 0;  // not used with the space indent
    EXPECT_EQ(pennwick::Format(u"a", Layout::QQZone, spaces), S(48) + u"a");
}

// A plan counts its input in its survey's units: handed to the other
// encoding's writer, it is refused, even for ASCII, where the lengths agree.
TEST(FormatPlan, AWriterRefusesAPlanOfTheOtherEncoding) {
    // The order is fixed: feed the text, declare its end, then ask for the plan. Both surveys get
    // the same three letters, so their plans differ in unit but not in length.
    pennwick::Utf8Survey utf8(Layout::QQZone);
    utf8.Feed("abc");
    utf8.EndOfInput();
    pennwick::Utf16Survey utf16(Layout::QQZone);
    utf16.Feed(u"abc");
    utf16.EndOfInput();
    EXPECT_THROW((void)pennwick::Utf16Writer(utf8.Plan(), [](std::u16string_view) {}), std::invalid_argument);
    EXPECT_THROW((void)pennwick::Utf8Writer(utf16.Plan(), [](std::string_view) {}), std::invalid_argument);
    // The matching pairs act as a control: the same two plans are accepted by their own writers,
    // so the refusals above come from the pairing and not from the plans.
    EXPECT_NO_THROW((void)pennwick::Utf8Writer(utf8.Plan(), [](std::string_view) {}));
    EXPECT_NO_THROW((void)pennwick::Utf16Writer(utf16.Plan(), [](std::u16string_view) {}));
}

TEST(Format, RepeatedLayouts) {
    const std::u16string text = u"标题\r\n\r\n  第一段 text\r\n\u3000\r\n第二段\r\n";
    const auto qq = FormatForQQZone(text);
    // Formatting again strips the spaces added the first time and puts them back. The title has
    // two units, so it is short on both runs and gets its prefix again.
    EXPECT_EQ(FormatForQQZone(qq), qq);
    // The layouts can be applied one after the other: nothing the QQ Zone layout adds survives
    // into the blog result.
    EXPECT_EQ(FormatForBlog(qq), FormatForBlog(text));
    const auto blog = FormatForBlog(text);
    EXPECT_EQ(FormatForBlog(blog), blog);

    // A text that opens with a line break loses it on the first blog run, so a
    // second run no longer indents the first paragraph and prefixes it again.
    const std::u16string opening = u"\r\n" + Units(17) + u"\r\nP";
    // On the first run the dropped break leaves four spaces, so the first line has 4 + 17 = 21
    // units and no prefix. On the second those spaces are stripped as ordinary ones, 17 units
    // remain, and the line is prefixed.
    const auto once = FormatForBlog(opening);
    EXPECT_EQ(once, S(4) + Units(17) + B4 + u"P");
    EXPECT_EQ(FormatForBlog(once), S(48) + Units(17) + B4 + u"P");
}

// Every instruction set the processor runs, each test a case of its own.
class EverySet : public ::testing::TestWithParam<InstructionSet> {
protected:
    // Calls the detail entry point because the public functions offer no choice of instruction
    // set. The default limit is the real one; the limit tests pass their own.
    std::u16string Run(const std::u16string& text, Layout layout, const FormatOptions& options = {},
                       std::uint64_t maxLength = kMaxTextLength) const {
        return pennwick::detail::Format(text, layout, options, Engine{maxLength, GetParam()});
    }
    // An ASSERT returns from this helper alone, not from the test. Callers therefore wrap it in
    // ASSERT_NO_FATAL_FAILURE, which stops their loop at the first mismatch instead of reporting
    // thousands.
    void ExpectOracle(const std::u16string& text, const FormatOptions& options, const std::string& what) const {
        for (Layout layout : {Layout::QQZone, Layout::Blog}) {
            ASSERT_EQ(Run(text, layout, options), literal::Format(text, layout, options))
                << what << (layout == Layout::QQZone ? ", QQ Zone" : ", blog");
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Sets, EverySet, ::testing::ValuesIn(testing_support::InstructionSets()),
                         testing_support::SetName());

TEST_P(EverySet, EqualsOracleOnRandomTexts) {
    std::mt19937 rng(20261215);
    for (int i = 0; i < 20000; ++i) {
        const std::u16string text = testing_support::RandomText(rng, 40);
        ASSERT_NO_FATAL_FAILURE(ExpectOracle(text, {}, "case " + std::to_string(i)));
    }
}

TEST_P(EverySet, EqualsOracleWithOptionsOnRandomTexts) {
    std::mt19937 rng(10);
    // The case number also selects the options, so the number in a failure message is enough to
    // find both the text and the options again.
    for (unsigned i = 0; i < 20000; ++i) {
        const std::u16string text = testing_support::RandomText(rng, 40);
        ASSERT_NO_FATAL_FAILURE(
            ExpectOracle(text, testing_support::OptionsFrom(i), "case " + std::to_string(i) + ", options " + std::to_string(i % 64)));
    }
}

// Long texts made like articles: their blocks mostly hold CR LF pairs and no
// other CR, so they are settled from their masks alone, breaks and all.
std::u16string ArticleLikeText(std::mt19937& rng) {
    static const std::u16string kPieces[] = {u"\r\n", u"\r\n\r\n", u"\r\n \r\n", u"\u3000\u3000",
                                             u" ", u"\t", u"\u00A0", u"\r\n\u3000\u3000", u"\n", u"\n\n"};
    // The bound is inclusive, hence the - 1; without it the index could run one past the end of
    // kPieces.
    std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
    std::uniform_int_distribution<std::size_t> word(0, 45);
    std::u16string text;
    for (int n = 0; n < 400; ++n) {
        // A word may be empty, so pieces can meet and form longer runs of breaks and spaces. One
        // word in three is Latin, which matters to the option that keeps Latin spaces.
        text.append(word(rng), n % 3 == 0 ? u'a' : u'字');
        text += kPieces[piece(rng)];
        // Happens for n = 0, 97, 194, 291 and 388. If the next word is empty and a line feed piece
        // follows, this CR joins it into a break instead of staying alone.
        if (n % 97 == 0) text += u'\r';  // now and then a lone CR, walked on its own
    }
    return text;
}

TEST_P(EverySet, EqualsOracleOnLongArticleLikeTexts) {
    std::mt19937 rng(2013);
    // The four option sets take turns, which gives each of them 75 texts.
    for (unsigned i = 0; i < 300; ++i) {
        ASSERT_NO_FATAL_FAILURE(ExpectOracle(ArticleLikeText(rng), testing_support::OptionsFrom(i % 4),
                                             "case " + std::to_string(i)));
    }
}

// Long clean stretches take the vectorised path; specials at every offset
// inside a block (32 units, 64 with AVX-512) must still be found, and a CR must find its LF
// behind any number of space-like units, across blocks.
TEST_P(EverySet, EqualsOracleWithSpecialsAtEveryOffset) {
    for (unsigned options = 0; options < 4; ++options) {
        const FormatOptions o = testing_support::OptionsFrom(options);
        for (char16_t special : {u' ', u'\t', u'\u00A0', u'\u3000', u'\r', u'\n'}) {
            // Going to 70 carries the special past the end of a 64-unit block as well as a 32-unit
            // one.
            for (std::size_t at = 0; at < 70; ++at) {
                std::u16string text = Units(70, u'x') + u"\r\n" + Units(70, u'y');
                text[at] = special;
                // The second special moves the other way: at = 0 puts it at the very end of the
                // text, at = 69 just after the first y. Both stretches are thus probed in one
                // text, the later one behind a real break.
                text.insert(text.size() - at, 1, special);
                ASSERT_NO_FATAL_FAILURE(ExpectOracle(text, o, "offset " + std::to_string(at)));
            }
        }
        for (std::size_t spaces = 0; spaces < 100; spaces += 3) {
            // The lead of spaces % 37 units shifts where the first CR falls in its block; 99
            // spaces give a lead of 25. The second CR meets another CR after its spaces, so it
            // stays text and the pair behind it is the break. The last run, between a and b, is
            // one that the Latin option would shorten to a single space.
            const std::u16string text = Units(spaces % 37) + u"\r" + std::u16string(spaces, u'\u3000') +
                                        u"\n" + Units(25) + u"\r" + S(spaces) + u"\r\n" + u"a" + S(spaces) + u"b";
            ASSERT_NO_FATAL_FAILURE(ExpectOracle(text, o, std::to_string(spaces) + " spaces"));
        }
    }
}

TEST_P(EverySet, LengthLimitIsExact) {
    const std::u16string text = Units(30) + u"\r\n\r\n" + P;  // no prefix, one indent
    // The two breaks become one CR LF and eight spaces, 10 units, so the total is 30 + 10 + 4 =
    // 44. Blog adds 6 instead, which makes 40.
    const std::uint64_t qqLength = 30 + 10 + P.size();
    const std::uint64_t blogLength = 30 + 6 + P.size();
    EXPECT_EQ(Run(text, Layout::QQZone, {}, qqLength).size(), qqLength);
    EXPECT_EQ(Run(text, Layout::Blog, {}, blogLength).size(), blogLength);
    EXPECT_THROW((void)Run(text, Layout::QQZone, {}, qqLength - 1), TextTooLongError);
    EXPECT_THROW((void)Run(text, Layout::Blog, {}, blogLength - 1), TextTooLongError);
    // The prefix alone can pass the limit.
    EXPECT_THROW((void)Run(u"", Layout::Blog, {}, 47), TextTooLongError);
    EXPECT_EQ(Run(u"", Layout::Blog, {}, 48), S(48));
}

TEST_P(EverySet, LengthLimitAgreesWithOracleOnRandomTexts) {
    std::mt19937 rng(7);
    for (unsigned i = 0; i < 2000; ++i) {
        const std::u16string text = testing_support::RandomText(rng, 30);
        const FormatOptions options = testing_support::OptionsFrom(i);
        const std::size_t expected = literal::Format(text, Layout::QQZone, options).size();
        // Drawn from 0 to two past the true length, so refused and accepted limits both occur, at
        // times exactly at the boundary. A result as long as the limit is accepted.
        const std::uint64_t limit = std::uniform_int_distribution<std::size_t>(0, expected + 2)(rng);
        if (expected > limit) {
            ASSERT_THROW((void)Run(text, Layout::QQZone, options, limit), TextTooLongError) << i;
        } else {
            ASSERT_EQ(Run(text, Layout::QQZone, options, limit).size(), expected) << i;
        }
    }
}

// An empty text still yields 48 spaces, so a limit of 0 is passed. The handler catches the
// standard base class, which callers may rely on, and the message must name the real limit even
// though this engine was given another.
TEST(Format, LengthErrorIsALengthError) {
    try {
        (void)pennwick::detail::Format(u"", Layout::QQZone, {}, Engine{0});
        FAIL();
    } catch (const std::length_error& e) {
        EXPECT_NE(std::string(e.what()).find("2147483647"), std::string::npos);
    }
}

// Opt-in (PENNWICK_STRESS=1, about 1.2 GB of memory): a text whose true
// result passes 2^31 - 1 code units.
TEST(FormatStress, ResultPastTheRealLimitThrows) {
    if (std::getenv("PENNWICK_STRESS") == nullptr) GTEST_SKIP() << "set PENNWICK_STRESS=1";
    // Each CR LF a gives CR LF, eight spaces, a: 11 code units from 3.
    const std::size_t pieces = (kMaxTextLength - 48) / 11 + 1;
    std::u16string text;
    // Reserving once avoids regrowth, during which the old and new buffers would both be held in
    // memory.
    text.reserve(pieces * 3);
    for (std::size_t i = 0; i < pieces; ++i) text += u"\r\na";
    EXPECT_THROW((void)FormatForQQZone(text), TextTooLongError);
}

// Tests the replacement step on its own. It works in place and returns the number of replacements;
// an empty search string replaces nothing and returns 0 rather than matching everywhere.
TEST(ReplaceAllOracle, FollowsTheStatedSemantics) {
    struct Case { std::u16string text, from, to, expected; int count; };
    const Case cases[] = {
        {u"", u"a", u"b", u"", 0},
        {u"abc", u"", u"x", u"abc", 0},
        {u"aaaa", u"aa", u"a", u"aa", 2},         // no overlap
        {u"aaa", u"aa", u"a", u"aa", 1},
        {u"ab", u"a", u"aa", u"aab", 1},          // inserted text is not searched again
        {u"xax", u"a", u"", u"xx", 1},
        {u"a", u"a", u"b", u"b", 1},
        {u"bcd", u"a", u"x", u"bcd", 0},
    };
    for (const auto& c : cases) {
        // ReplaceAll changes its argument, so it gets a copy and the table row stays as written.
        std::u16string t = c.text;
        EXPECT_EQ(literal::ReplaceAll(t, c.from, c.to), c.count);
        EXPECT_EQ(t, c.expected);
    }
}

}  // namespace
