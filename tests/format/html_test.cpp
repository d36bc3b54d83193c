// The HTML form of results, from the layouts' own output.
#include "html.h"

#include <gtest/gtest.h>

#include <string>

#include "format.h"

namespace {

using pennwick::FormatOptions;
using pennwick::Layout;

std::u16string S(std::size_t n) { return std::u16string(n, u' '); }

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

struct HtmlCase {
    const char* name;
    std::u16string result;
    std::string html;
    pennwick::LineBreak lineBreak = pennwick::LineBreak::CrLf;  // the break the result was laid out with
};

FormatOptions Ideographic(int n) {
    FormatOptions options;
    options.indent = pennwick::Indent::Ideographic;
    options.ideographicIndent = n;
    return options;
}

// A line as the HTML form writes it: `spaces` leading spaces, then text.
std::string P(int spaces, const std::string& text) {
    return "<div style=\"white-space:pre-wrap\">" + Repeat("&nbsp;", spaces) + text + "</div>";
}

FormatOptions LfBreaks() {
    FormatOptions options;
    options.lineBreak = pennwick::LineBreak::Lf;
    return options;
}

std::vector<HtmlCase> Cases() {
    return {
        {"Empty", pennwick::FormatForQQZone(u""), ""},
        {"NoLineBreak", pennwick::FormatForQQZone(u"一行 文字"), P(48, "一行文字")},
        {"TitleAndParagraphs", pennwick::FormatForQQZone(u"标题\r\n\r\n\u3000第一段。\r\n \r\n第二段"),
         P(48, "标题") + P(8, "第一段。") + P(8, "第二段")},
        {"LongFirstLineIsAParagraph", pennwick::FormatForBlog(std::u16string(20, u'字') + u"\r\n正文"),
         P(0, Repeat("字", 20)) + P(4, "正文")},
        {"BlogDropsItsOpeningBreak", pennwick::FormatForBlog(u"\r\n短标题\r\n正文"), P(52, "短标题") + P(4, "正文")},
        {"QQZoneOpeningBreakLeavesNoEmptyParagraph", pennwick::FormatForQQZone(u"\r\n短标题\r\n正文"),
         P(8, "短标题") + P(8, "正文")},
        {"TrailingBreakLeavesNoEmptyParagraph", pennwick::FormatForQQZone(u"短\r\n正文\r\n"),
         P(48, "短") + P(8, "正文")},
        {"IdeographicIndentKeptAsItStands", pennwick::Format(u"标题\r\n正文", Layout::QQZone, Ideographic(3)),
         P(48, "标题") + P(0, "\u3000\u3000\u3000正文")},
        {"MarkupCharactersEscaped", pennwick::FormatForQQZone(u"a<b>&amp;\r\n<p>"),
         P(48, "a&lt;b&gt;&amp;amp;") + P(8, "&lt;p&gt;")},
        // A lone CR or LF is text to the layout: a line break inside its line's block.
        {"LoneBreaksStayInTheirLine", pennwick::FormatForQQZone(u"标题\r\n甲\n乙\r丙\n\n丁\r\n戊\r"),
         P(48, "标题") + P(8, "甲<br>乙<br>丙<br><br>丁") + P(8, "戊<br>")},
        {"LfBreaksEndLines", pennwick::Format(u"标题\n\n正文\n第二段", Layout::QQZone, LfBreaks()),
         P(48, "标题") + P(8, "正文") + P(8, "第二段"), pennwick::LineBreak::Lf},
        {"CrIsTextWithLfBreaks", S(8) + u"a\rb\nc\r\nd", P(8, "a<br>b") + P(0, "c<br>") + P(0, "d"),
         pennwick::LineBreak::Lf},
        {"InnerSpacesKept", S(8) + u"Hello  World ", P(8, "Hello  World ")},
        {"ByteOrderMarkInTheTextKept", u"\uFEFF标题", P(0, "\xEF\xBB\xBF标题")},
        // HTML parsers drop U+0000; UTF-8 cannot hold a lone surrogate.
        {"NulAndLoneSurrogatesReplaced",
         u"😀\U00020000" + std::u16string(1, char16_t{0xD800}) + u"x" + std::u16string(1, u'\0') + u"y" +
             std::u16string(1, char16_t{0xDC00}),
         P(0, "\xF0\x9F\x98\x80\xF0\xA0\x80\x80\xEF\xBF\xBDx\xEF\xBF\xBDy\xEF\xBF\xBD")},
    };
}

void PrintTo(const HtmlCase& c, std::ostream* os) { *os << c.name; }

class HtmlExample : public ::testing::TestWithParam<HtmlCase> {};

TEST_P(HtmlExample, Fragment) {
    EXPECT_EQ(pennwick::ResultAsHtml(GetParam().result, GetParam().lineBreak), GetParam().html);
}

INSTANTIATE_TEST_SUITE_P(Results, HtmlExample, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A long result: a block for every line, each one's text whole.
TEST(Html, LongResultKeepsEveryLine) {
    std::u16string text;
    while (text.size() < 30000) text += u"第一段正文，有些字。\r\n\r\n";
    const std::u16string result = pennwick::FormatForQQZone(text);
    const std::string html = pennwick::ResultAsHtml(result, pennwick::LineBreak::CrLf);
    std::size_t blocks = 0;
    for (std::size_t at = html.find("<div"); at != std::string::npos; at = html.find("<div", at + 1)) ++blocks;
    std::size_t lines = 1;
    for (std::size_t at = result.find(u"\r\n"); at != std::u16string::npos; at = result.find(u"\r\n", at + 1)) ++lines;
    EXPECT_EQ(blocks, lines - 1);  // the last line is the indent alone
    EXPECT_EQ(html.find("\"></div>"), std::string::npos);
}

}  // namespace

namespace {

std::size_t Field(const std::string& clip, const std::string& name) {
    const std::size_t at = clip.find(name + ":");
    return at == std::string::npos ? std::string::npos : std::stoul(clip.substr(at + name.size() + 1, 10));
}

// Windows' "HTML Format": its offsets count bytes of UTF-8, Chinese, an
// emoji and a character past the BMP among them.
TEST(Html, ClipboardOffsetsFrameTheDocumentAndTheFragment) {
    for (const std::string& fragment : {std::string(), pennwick::ResultAsHtml(u"标题😀\U00020000<&>\r\n        正文", pennwick::LineBreak::CrLf)}) {
        const std::string clip = pennwick::WindowsClipboardHtml(fragment);
        const std::size_t start = Field(clip, "StartFragment"), end = Field(clip, "EndFragment");
        EXPECT_EQ(clip.substr(start, end - start), fragment);
        EXPECT_EQ(clip.compare(start - 20, 20, "<!--StartFragment-->"), 0);
        EXPECT_EQ(clip.compare(end, 18, "<!--EndFragment-->"), 0);
        EXPECT_EQ(clip.compare(Field(clip, "StartHTML"), 6, "<html>"), 0);
        EXPECT_EQ(Field(clip, "EndHTML"), clip.size());
    }
}

}  // namespace
