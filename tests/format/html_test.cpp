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
};

FormatOptions Ideographic(int n) {
    FormatOptions options;
    options.indent = pennwick::Indent::Ideographic;
    options.ideographicIndent = n;
    return options;
}

std::vector<HtmlCase> Cases() {
    const std::string title = "<p style=\"text-align:center\">";
    const std::string qq = "<p style=\"text-indent:2em\">";
    const std::string blog = "<p style=\"text-indent:1em\">";
    return {
        {"Empty", pennwick::FormatForQQZone(u""), ""},
        {"NoLineBreak", pennwick::FormatForQQZone(u"一行 文字"), title + "一行文字</p>"},
        {"TitleAndParagraphs", pennwick::FormatForQQZone(u"标题\r\n\r\n\u3000第一段。\r\n \r\n第二段"),
         title + "标题</p>" + qq + "第一段。</p>" + qq + "第二段</p>"},
        {"LongFirstLineIsAParagraph", pennwick::FormatForBlog(std::u16string(20, u'字') + u"\r\n正文"),
         "<p>" + Repeat("字", 20) + "</p>" + blog + "正文</p>"},
        {"BlogDropsItsOpeningBreak", pennwick::FormatForBlog(u"\r\n短标题\r\n正文"),
         title + "短标题</p>" + blog + "正文</p>"},
        {"QQZoneOpeningBreakLeavesNoEmptyParagraph", pennwick::FormatForQQZone(u"\r\n短标题\r\n正文"),
         qq + "短标题</p>" + qq + "正文</p>"},
        {"TrailingBreakLeavesNoEmptyParagraph", pennwick::FormatForQQZone(u"短\r\n正文\r\n"),
         title + "短</p>" + qq + "正文</p>"},
        {"IdeographicIndent", pennwick::Format(u"标题\r\n正文", Layout::QQZone, Ideographic(3)),
         title + "标题</p><p style=\"text-indent:3em\">正文</p>"},
        {"MarkupCharactersEscaped", pennwick::FormatForQQZone(u"a<b>&amp;\r\n<p>"),
         title + "a&lt;b&gt;&amp;amp;</p>" + qq + "&lt;p&gt;</p>"},
        {"LoneLineFeedsEndParagraphs", S(48) + u"a\nb\n\nc", title + "a</p><p>b</p><p>c</p>"},
        {"LatinSpacesKept", S(8) + u"Hello World", "<p style=\"text-indent:2em\">Hello World</p>"},
        {"AstralAndLoneSurrogates", u"😀\U00020000" + std::u16string(1, char16_t{0xD800}) + u"x",
         "<p>\xF0\x9F\x98\x80\xF0\xA0\x80\x80\xEF\xBF\xBDx</p>"},
    };
}

class HtmlExample : public ::testing::TestWithParam<HtmlCase> {};

TEST_P(HtmlExample, Fragment) { EXPECT_EQ(pennwick::ResultAsHtml(GetParam().result), GetParam().html); }

INSTANTIATE_TEST_SUITE_P(Results, HtmlExample, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A long result: a paragraph for every line, each one's text whole.
TEST(Html, LongResultKeepsEveryParagraph) {
    std::u16string text;
    while (text.size() < 30000) text += u"第一段正文，有些字。\r\n\r\n";
    const std::u16string result = pennwick::FormatForQQZone(text);
    const std::string html = pennwick::ResultAsHtml(result);
    std::size_t paragraphs = 0;
    for (std::size_t at = html.find("<p"); at != std::string::npos; at = html.find("<p", at + 1)) ++paragraphs;
    std::size_t lines = 1;
    for (std::size_t at = result.find(u"\r\n"); at != std::u16string::npos; at = result.find(u"\r\n", at + 1)) ++lines;
    EXPECT_EQ(paragraphs, lines - 1);  // the last line is the indent alone
    EXPECT_EQ(html.find("<p></p>"), std::string::npos);
}

}  // namespace
