// The formatter against worked examples and against the step-by-step oracle.
#include "format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "literal_format.h"
#include "random_text.h"
#include "scanners.h"

namespace {

std::u16string S(std::size_t n) { return std::u16string(n, u' '); }
std::u16string Units(std::size_t n, char16_t c = u'字') { return std::u16string(n, c); }

std::u16string Astral(int n) {
    std::u16string text;
    for (int i = 0; i < n; ++i) text += u"\U0001F600";
    return text;
}

const std::u16string CRLF = u"\r\n";
const std::u16string Q8 = CRLF + S(8);
const std::u16string B4 = CRLF + S(4);

struct Example {
    const char* name;
    std::u16string input;
    std::u16string qqzone;
    std::u16string blog;
};

const std::u16string P = u"段落正文";
const std::u16string P2 = u"第二段";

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

class FormatExample : public ::testing::TestWithParam<Example> {};

TEST_P(FormatExample, QQZone) { EXPECT_EQ(FormatForQQZone(GetParam().input), GetParam().qqzone); }
TEST_P(FormatExample, Blog) { EXPECT_EQ(FormatForBlog(GetParam().input), GetParam().blog); }
TEST_P(FormatExample, OracleAgrees) {
    EXPECT_EQ(literal::FormatForQQZone(GetParam().input), GetParam().qqzone);
    EXPECT_EQ(literal::FormatForBlog(GetParam().input), GetParam().blog);
}

INSTANTIATE_TEST_SUITE_P(Examples, FormatExample, ::testing::ValuesIn(Examples()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Format, RepeatedLayouts) {
    const std::u16string text = u"标题\r\n\r\n  第一段 text\r\n\u3000\r\n第二段\r\n";
    const auto qq = FormatForQQZone(text);
    EXPECT_EQ(FormatForQQZone(qq), qq);
    EXPECT_EQ(FormatForBlog(qq), FormatForBlog(text));
    const auto blog = FormatForBlog(text);
    EXPECT_EQ(FormatForBlog(blog), blog);

    // A text that opens with a line break loses it on the first blog run, so a
    // second run no longer indents the first paragraph and prefixes it again.
    const std::u16string opening = u"\r\n" + Units(17) + u"\r\nP";
    const auto once = FormatForBlog(opening);
    EXPECT_EQ(once, S(4) + Units(17) + B4 + u"P");
    EXPECT_EQ(FormatForBlog(once), S(48) + Units(17) + B4 + u"P");
}

void ExpectOracle(const std::u16string& text, detail::Scanner scanner, const std::string& what) {
    ASSERT_EQ(detail::Format(text, detail::Layout::QQZone, detail::kMaxTextLength, scanner),
              literal::FormatForQQZone(text))
        << what << ", scanner " << static_cast<int>(scanner);
    ASSERT_EQ(detail::Format(text, detail::Layout::Blog, detail::kMaxTextLength, scanner),
              literal::FormatForBlog(text))
        << what << ", scanner " << static_cast<int>(scanner);
}

TEST(Format, EqualsOracleOnRandomTexts) {
    for (auto scanner : testing_support::Scanners()) {
        std::mt19937 rng(20261215);
        for (int i = 0; i < 20000; ++i) {
            ASSERT_NO_FATAL_FAILURE(
                ExpectOracle(testing_support::RandomText(rng, 40), scanner, "case " + std::to_string(i)));
        }
    }
}

// Long texts made like articles: their blocks mostly hold CR LF pairs and no
// other CR, so they are settled from their masks alone, breaks and all.
std::u16string ArticleLikeText(std::mt19937& rng) {
    static const std::u16string kPieces[] = {u"\r\n", u"\r\n\r\n", u"\r\n \r\n", u"\u3000\u3000",
                                             u" ", u"\t", u"\u00A0", u"\r\n\u3000\u3000"};
    std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
    std::uniform_int_distribution<std::size_t> word(0, 45);
    std::u16string text;
    for (int n = 0; n < 400; ++n) {
        text.append(word(rng), n % 3 == 0 ? u'a' : u'字');
        text += kPieces[piece(rng)];
        if (n % 97 == 0) text += u'\r';  // now and then a lone CR, walked on its own
    }
    return text;
}

TEST(Format, EqualsOracleOnLongArticleLikeTexts) {
    for (auto scanner : testing_support::Scanners()) {
        std::mt19937 rng(2013);
        for (int i = 0; i < 300; ++i) {
            ASSERT_NO_FATAL_FAILURE(ExpectOracle(ArticleLikeText(rng), scanner, "case " + std::to_string(i)));
        }
    }
}

// Long clean stretches take the vectorised path; specials at every offset
// inside a 32-unit block must still be found, and a CR must find its LF
// behind any number of space-like units, across blocks.
TEST(Format, EqualsOracleWithSpecialsAtEveryOffset) {
    for (auto scanner : testing_support::Scanners()) {
        for (char16_t special : {u' ', u'\t', u'\u00A0', u'\u3000', u'\r'}) {
            for (std::size_t at = 0; at < 70; ++at) {
                std::u16string text = Units(70, u'x') + u"\r\n" + Units(70, u'y');
                text[at] = special;
                text.insert(text.size() - at, 1, special);
                ASSERT_NO_FATAL_FAILURE(ExpectOracle(text, scanner, "offset " + std::to_string(at)));
            }
        }
        for (std::size_t spaces = 0; spaces < 100; spaces += 3) {
            const std::u16string text = Units(spaces % 37) + u"\r" + std::u16string(spaces, u'\u3000') +
                                        u"\n" + Units(25) + u"\r" + S(spaces) + u"\r\n";
            ASSERT_NO_FATAL_FAILURE(ExpectOracle(text, scanner, std::to_string(spaces) + " spaces"));
        }
    }
}

// The result is written with room to grow; a text that shrinks to almost
// nothing must not keep it.
TEST(Format, ResultDoesNotKeepRoomItDidNotUse) {
    const auto result = FormatForQQZone(u"题\r\n文\r\n" + std::u16string(100000, u'\u3000'));
    EXPECT_EQ(result, S(48) + u"题" + Q8 + u"文" + Q8);
    EXPECT_LT(result.capacity(), 1000u);
}

TEST(Format, LengthLimitIsExact) {
    const std::u16string text = Units(30) + u"\r\n\r\n" + P;  // no prefix, one indent
    const std::uint64_t qqLength = 30 + 10 + P.size();
    const std::uint64_t blogLength = 30 + 6 + P.size();
    EXPECT_EQ(detail::Format(text, detail::Layout::QQZone, qqLength).size(), qqLength);
    EXPECT_EQ(detail::Format(text, detail::Layout::Blog, blogLength).size(), blogLength);
    EXPECT_THROW((void)detail::Format(text, detail::Layout::QQZone, qqLength - 1), TextTooLongError);
    EXPECT_THROW((void)detail::Format(text, detail::Layout::Blog, blogLength - 1), TextTooLongError);
    // The prefix alone can pass the limit.
    EXPECT_THROW((void)detail::Format(u"", detail::Layout::Blog, 47), TextTooLongError);
    EXPECT_EQ(detail::Format(u"", detail::Layout::Blog, 48), S(48));
}

TEST(Format, LengthLimitAgreesWithOracleOnRandomTexts) {
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i) {
        const std::u16string text = testing_support::RandomText(rng, 30);
        const std::size_t expected = literal::FormatForQQZone(text).size();
        const std::uint64_t limit = std::uniform_int_distribution<std::size_t>(0, expected + 2)(rng);
        if (expected > limit) {
            ASSERT_THROW((void)detail::Format(text, detail::Layout::QQZone, limit), TextTooLongError);
        } else {
            ASSERT_EQ(detail::Format(text, detail::Layout::QQZone, limit).size(), expected);
        }
    }
}

TEST(Format, LengthErrorIsALengthError) {
    try {
        (void)detail::Format(u"", detail::Layout::QQZone, 0);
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
    const std::size_t pieces = (detail::kMaxTextLength - 48) / 11 + 1;
    std::u16string text;
    text.reserve(pieces * 3);
    for (std::size_t i = 0; i < pieces; ++i) text += u"\r\na";
    EXPECT_THROW((void)FormatForQQZone(text), TextTooLongError);
}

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
        std::u16string t = c.text;
        EXPECT_EQ(literal::ReplaceAll(t, c.from, c.to), c.count);
        EXPECT_EQ(t, c.expected);
    }
}

}  // namespace
