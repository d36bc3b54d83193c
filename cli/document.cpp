#include "document.h"

#include <algorithm>

#include "codec.h"
#include "format.h"

namespace pennwick::cli {
namespace {

enum class Encoding { Utf8, Utf16LE, Utf16BE, Gb18030 };

struct Encoded {
    Encoding encoding;
    std::string_view bom;
    std::string_view body;
};

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LEBom = "\xFF\xFE";
constexpr std::string_view kUtf16BEBom = "\xFE\xFF";
constexpr std::string_view kGb18030Bom = "\x84\x31\x95\x33";
constexpr std::string_view kUtf32LEBom{"\xFF\xFE\0\0", 4};
constexpr std::string_view kUtf32BEBom{"\0\0\xFE\xFF", 4};

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// A byte-order mark picks the encoding unless one was named; a named encoding
// still takes its own mark off the text.
Encoded Detect(std::string_view bytes, EncodingChoice choice) {
    const auto with = [&](Encoding e, std::string_view bom) {
        return Encoded{e, bytes.substr(0, bom.size()), bytes.substr(bom.size())};
    };
    const auto marked = [&](EncodingChoice named, std::string_view bom) {
        return (choice == EncodingChoice::Auto || choice == named) && StartsWith(bytes, bom);
    };
    if (choice == EncodingChoice::Auto && (StartsWith(bytes, kUtf32LEBom) || StartsWith(bytes, kUtf32BEBom))) {
        throw InputError("UTF-32 is not supported");
    }
    if (marked(EncodingChoice::Utf8, kUtf8Bom)) return with(Encoding::Utf8, kUtf8Bom);
    if (marked(EncodingChoice::Utf16LE, kUtf16LEBom)) return with(Encoding::Utf16LE, kUtf16LEBom);
    if (marked(EncodingChoice::Utf16BE, kUtf16BEBom)) return with(Encoding::Utf16BE, kUtf16BEBom);
    if (marked(EncodingChoice::Gb18030, kGb18030Bom)) return with(Encoding::Gb18030, kGb18030Bom);
    switch (choice) {
        case EncodingChoice::Utf16LE: return with(Encoding::Utf16LE, {});
        case EncodingChoice::Utf16BE: return with(Encoding::Utf16BE, {});
        case EncodingChoice::Gb18030: return with(Encoding::Gb18030, {});
        case EncodingChoice::Auto:
        case EncodingChoice::Utf8: break;
    }
    return with(Encoding::Utf8, {});
}

bool DecodesAsGb18030(std::string_view bytes) {
    try {
        (void)DecodeMultiByte(bytes, MultiByte::Gb18030);
        return true;
    } catch (const DecodeError&) {
        return false;
    }
}

std::u16string DecodeUtf16(std::string_view body, bool bigEndian) {
    if (body.size() % 2 != 0) {
        throw InputError("UTF-16 text has an odd number of bytes (" + std::to_string(body.size()) + ")");
    }
    std::u16string text(body.size() / 2, u'\0');
    const auto* b = reinterpret_cast<const unsigned char*>(body.data());
    for (std::size_t i = 0; i < text.size(); ++i, b += 2) {
        text[i] = static_cast<char16_t>(bigEndian ? (b[0] << 8) | b[1] : b[0] | (b[1] << 8));
    }
    return text;
}

std::string EncodeUtf16(std::u16string_view text, bool bigEndian) {
    std::string bytes(text.size() * 2, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto hi = static_cast<char>(text[i] >> 8);
        const auto lo = static_cast<char>(text[i] & 0xFF);
        bytes[2 * i] = bigEndian ? hi : lo;
        bytes[2 * i + 1] = bigEndian ? lo : hi;
    }
    return bytes;
}

// Unmarked text read as UTF-8 by default is refused where another encoding
// is the likelier reading, with the option that reads it so.
std::u16string Decode(const Encoded& in, std::size_t bodyOffset, bool guessed) {
    if (in.encoding == Encoding::Utf16LE || in.encoding == Encoding::Utf16BE) {
        return DecodeUtf16(in.body, in.encoding == Encoding::Utf16BE);
    }
    const bool utf8 = in.encoding == Encoding::Utf8;
    std::u16string text;
    try {
        text = DecodeMultiByte(in.body, utf8 ? MultiByte::Utf8 : MultiByte::Gb18030);
    } catch (const DecodeError& e) {
        std::string message = utf8 ? "invalid UTF-8" : "invalid GB18030";
        message += " at byte offset " + std::to_string(e.offset + bodyOffset);
        if (guessed && DecodesAsGb18030(in.body)) message += "; try --encoding gb18030";
        throw InputError(message);
    }
    if (guessed && text.find(u'\0') != std::u16string::npos) {
        throw InputError("holds NUL bytes, as UTF-16 without a byte-order mark does; "
                         "try --encoding utf-16le or --encoding utf-16be");
    }
    return text;
}

std::string Encode(std::u16string_view text, Encoding encoding) {
    switch (encoding) {
        case Encoding::Utf16LE: return EncodeUtf16(text, false);
        case Encoding::Utf16BE: return EncodeUtf16(text, true);
        case Encoding::Utf8: return EncodeMultiByte(text, MultiByte::Utf8);
        case Encoding::Gb18030: break;
    }
    return EncodeMultiByte(text, MultiByte::Gb18030);
}

std::u16string ApplyLayout(std::u16string_view text, Layout layout) {
    return layout == Layout::QQZone ? FormatForQQZone(text) : FormatForBlog(text);
}

bool HasOnlyLineFeedEnds(std::u16string_view text) {
    return text.find(u'\r') == std::u16string_view::npos &&
           text.find(u'\n') != std::u16string_view::npos;
}

std::u16string LineFeedsToCRLF(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), u'\n')));
    for (char16_t c : text) {
        if (c == u'\n') out += u'\r';
        out += c;
    }
    return out;
}

void CRLFToLineFeeds(std::u16string& text) {
    std::size_t w = 0;
    for (std::size_t r = 0; r < text.size(); ++r) {
        if (text[r] == u'\r' && r + 1 < text.size() && text[r + 1] == u'\n') continue;
        text[w++] = text[r];
    }
    text.resize(w);
}

// Frees a string's storage now (assigning an empty string may keep it).
template <class String>
void Release(String& s) {
    String().swap(s);
}

}  // namespace

FormattedDocument FormatDocument(std::string bytes, const DocumentSettings& settings) {
    const Encoded in = Detect(bytes, settings.encoding);
    const Encoding encoding = in.encoding;
    const std::string bom(in.bom);
    const bool guessed = settings.encoding == EncodingChoice::Auto && bom.empty();
    std::u16string text = Decode(in, bom.size(), guessed);
    Release(bytes);

    // Decoding is one to one, so the text changed exactly when its layout
    // differs from it. With LF line ends the comparison is made before the
    // line ends go back to LF: the input had no CR, so the two agree.
    const bool lineFeeds = settings.eol == EolMode::Auto && HasOnlyLineFeedEnds(text);
    if (lineFeeds) text = LineFeedsToCRLF(text);
    std::u16string result = ApplyLayout(text, settings.layout);
    const bool changed = result != text;
    Release(text);
    if (lineFeeds) CRLFToLineFeeds(result);

    FormattedDocument out{Encode(result, encoding), changed, encoding == Encoding::Utf8};
    if (!bom.empty()) out.bytes.insert(0, bom);
    return out;
}

}  // namespace pennwick::cli
