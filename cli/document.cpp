#include "document.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "codec.h"
#include "io.h"

namespace pennwick::cli {
namespace {

struct Detected {
    TextEncoding encoding;
    std::size_t markBytes;  // the byte-order mark in front of the text
};

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LEBom = "\xFF\xFE";
constexpr std::string_view kUtf16BEBom = "\xFE\xFF";
constexpr std::string_view kGb18030Bom = "\x84\x31\x95\x33";
constexpr std::string_view kUtf32LEBom{"\xFF\xFE\0\0", 4};
constexpr std::string_view kUtf32BEBom{"\0\0\xFE\xFF", 4};

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A byte-order mark picks the encoding unless one was named; a named encoding
// still takes its own mark off the text.
Detected Detect(std::string_view head, EncodingChoice choice) {
    const auto marked = [&](EncodingChoice named, std::string_view bom) {
        return (choice == EncodingChoice::Auto || choice == named) && StartsWith(head, bom);
    };
    if (choice == EncodingChoice::Auto && (StartsWith(head, kUtf32LEBom) || StartsWith(head, kUtf32BEBom))) {
        throw InputError("UTF-32 is not supported");
    }
    if (marked(EncodingChoice::Utf8, kUtf8Bom)) return {TextEncoding::Utf8, kUtf8Bom.size()};
    if (marked(EncodingChoice::Utf16LE, kUtf16LEBom)) return {TextEncoding::Utf16LE, kUtf16LEBom.size()};
    if (marked(EncodingChoice::Utf16BE, kUtf16BEBom)) return {TextEncoding::Utf16BE, kUtf16BEBom.size()};
    if (marked(EncodingChoice::Gb18030, kGb18030Bom)) return {TextEncoding::Gb18030, kGb18030Bom.size()};
    switch (choice) {
        case EncodingChoice::Utf16LE: return {TextEncoding::Utf16LE, 0};
        case EncodingChoice::Utf16BE: return {TextEncoding::Utf16BE, 0};
        case EncodingChoice::Gb18030: return {TextEncoding::Gb18030, 0};
        case EncodingChoice::Auto:
        case EncodingChoice::Utf8: break;
    }
    return {TextEncoding::Utf8, 0};
}

LineBreak ChooseLineBreak(EolMode eol, bool hasLf, bool hasCr) {
    return eol == EolMode::Auto && hasLf && !hasCr ? LineBreak::Lf : LineBreak::CrLf;
}

}  // namespace

class Document::Body {
public:
    virtual ~Body() = default;
    virtual TextEncoding Encoding() const = 0;
    virtual bool Changes() = 0;
    virtual void Write(const Sink& sink) = 0;
};

namespace {

// UTF-8 formatted as bytes: a survey of the whole input, then a writing pass
// over it for each use of the result.
class Utf8Body : public Document::Body {
public:
    // `guessed`: read as UTF-8 by default, with no mark or name saying so.
    Utf8Body(Source& source, const DocumentSettings& settings, bool guessed)
        : source_(source), plan_(Survey(source, settings, guessed)) {}

    TextEncoding Encoding() const override { return TextEncoding::Utf8; }

    bool Changes() override {
        struct Differs {};
        std::vector<char> original(kPieceBytes);
        std::uint64_t at = 0;
        try {
            OutputBuffer compared([&](std::string_view piece) {
                while (!piece.empty()) {
                    const std::size_t n = source_.ReadAt(at, original.data(), std::min(piece.size(), original.size()));
                    if (n == 0 || std::memcmp(original.data(), piece.data(), n) != 0) throw Differs{};
                    at += n;
                    piece.remove_prefix(n);
                }
            });
            Write([&](std::string_view piece) { compared.Write(piece); });
            compared.Flush();
        } catch (const Differs&) {
            return true;
        }
        return at != source_.Size();
    }

    // The writing pass trusts the survey, so a file written to in between
    // is refused rather than laid out from bytes nobody checked.
    void Write(const Sink& sink) override {
        Utf8Writer writer(plan_, sink);
        source_.ForEachPiece(0, [&](std::string_view piece) { writer.Feed(piece); });
        writer.EndOfInput();
        source_.CheckUnchanged();
    }

private:
    static Utf8Plan Survey(Source& source, const DocumentSettings& settings, bool guessed) {
        Utf8Survey survey(settings.layout, settings.options, Utf8Survey::MayPassLimit(source.Size()));
        try {
            source.ForEachPiece(0, [&](std::string_view piece) { survey.Feed(piece); });
            survey.EndOfInput();
        } catch (const InvalidUtf8Error& e) {
            std::string message = "invalid UTF-8 at byte offset " + std::to_string(e.offset);
            if (guessed && IsGb18030(source, 0)) message += "; try --encoding gb18030";
            throw InputError(message);
        }
        if (guessed && survey.HasNul()) {
            throw InputError("holds NUL bytes, as UTF-16 without a byte-order mark does; "
                             "try --encoding utf-16le or --encoding utf-16be");
        }
        return survey.Plan(ChooseLineBreak(settings.eol, survey.HasLf(), survey.HasCr()));
    }

    Source& source_;
    Utf8Plan plan_;
};

// UTF-16 and GB18030, decoded whole and formatted in memory.
class TextBody : public Document::Body {
public:
    TextBody(Source& source, const DocumentSettings& settings, Detected detected)
        : encoding_(detected.encoding), mark_(detected.markBytes, '\0') {
        source.ReadAt(0, mark_.data(), mark_.size());
        if (encoding_ == TextEncoding::Gb18030) {
            try {
                decoded_ = DecodeGb18030(source, mark_.size());
            } catch (const DecodeError& e) {
                throw InputError("invalid GB18030 at byte offset " + std::to_string(e.offset + mark_.size()));
            }
            text_ = decoded_;
        } else {
            ReadUtf16(source);
        }
        FormatOptions options = settings.options;
        options.lineBreak = ChooseLineBreak(settings.eol, text_.find(u'\n') != std::u16string_view::npos,
                                            text_.find(u'\r') != std::u16string_view::npos);
        result_ = Format(text_, settings.layout, options);
    }

    TextEncoding Encoding() const override { return encoding_; }

    // Decoding is one to one, so the bytes change exactly when the text does.
    bool Changes() override { return result_ != text_; }

    void Write(const Sink& sink) override {
        if (!mark_.empty()) sink(mark_);
        if (encoding_ == TextEncoding::Gb18030) return EncodeGb18030(result_, sink);
        if (!Swapped()) {
            sink(std::string_view(reinterpret_cast<const char*>(result_.data()), result_.size() * 2));
            return;
        }
        std::vector<char16_t> swapped(kPieceBytes / 2);
        for (std::size_t at = 0; at < result_.size(); at += swapped.size()) {
            const std::size_t n = std::min(swapped.size(), result_.size() - at);
            for (std::size_t i = 0; i < n; ++i) swapped[i] = Swap(result_[at + i]);
            sink(std::string_view(reinterpret_cast<const char*>(swapped.data()), n * 2));
        }
    }

private:
    static char16_t Swap(char16_t u) { return static_cast<char16_t>((u >> 8) | (u << 8)); }

    // Whether the file's byte order is not the machine's.
    bool Swapped() const { return (encoding_ == TextEncoding::Utf16BE) != (std::endian::native == std::endian::big); }

    // Straight into storage that is not filled first, then put in the
    // machine's byte order where it differs.
    void ReadUtf16(Source& source) {
        const std::uint64_t bytes = source.Size() - mark_.size();
        if (bytes % 2 != 0) {
            throw InputError("UTF-16 text has an odd number of bytes (" + std::to_string(bytes) + ")");
        }
        const auto length = static_cast<std::size_t>(bytes / 2);
        units_.reset(new char16_t[length]);
        auto* raw = reinterpret_cast<char*>(units_.get());
        if (source.ReadAt(mark_.size(), raw, length * 2) != length * 2) throw ReadError("read failed: the file shrank");
        if (Swapped()) {
            for (std::size_t i = 0; i < length; ++i) units_[i] = Swap(units_[i]);
        }
        text_ = std::u16string_view(units_.get(), length);
    }

    TextEncoding encoding_;
    std::string mark_;
    std::unique_ptr<char16_t[]> units_;  // UTF-16 as read
    std::u16string decoded_;             // GB18030 as decoded
    std::u16string_view text_;
    std::u16string result_;
};

}  // namespace

Document::Document(Source& source, const DocumentSettings& settings) {
    char head[4];
    const std::size_t n = source.ReadAt(0, head, sizeof head);
    const Detected detected = Detect(std::string_view(head, n), settings.encoding);
    if (detected.encoding == TextEncoding::Utf8) {
        const bool guessed = settings.encoding == EncodingChoice::Auto && detected.markBytes == 0;
        body_ = std::make_unique<Utf8Body>(source, settings, guessed);
    } else {
        body_ = std::make_unique<TextBody>(source, settings, detected);
    }
}

Document::~Document() = default;

TextEncoding Document::Encoding() const { return body_->Encoding(); }
bool Document::Changes() { return body_->Changes(); }
void Document::Write(const Sink& sink) { body_->Write(sink); }

}  // namespace pennwick::cli
