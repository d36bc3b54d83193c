#include "document.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codec.h"
#include "file_rules.h"
#include "io.h"
#include "utf8_units.h"

namespace pennwick::cli {
namespace {

using UnitSink = std::function<void(std::u16string_view)>;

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

}  // namespace

LineBreak ChooseLineBreak(EolMode eol, bool hasLf, bool hasCr) {
    return eol == EolMode::Auto && hasLf && !hasCr ? LineBreak::Lf : LineBreak::CrLf;
}

class Document::Body {
public:
    virtual ~Body() = default;
    virtual TextEncoding Encoding() const = 0;
    virtual LineBreak LaidOutWith() const = 0;
    virtual bool Changes() = 0;
    virtual void Write(const Sink& sink) = 0;
    virtual void WriteUnits(const UnitSink& take) = 0;
};

namespace {

// Whether writing the result gives other bytes than the input's: the
// result is compared with the input as it is written.
bool Differs(Source& source, const std::function<void(const Sink&)>& write) {
    struct Different {};
    const std::unique_ptr<char[]> original(new char[kPieceBytes]);
    std::uint64_t at = 0;
    try {
        OutputBuffer compared([&](std::string_view piece) {
            while (!piece.empty()) {
                const std::size_t n = source.ReadAt(at, original.get(), std::min(piece.size(), kPieceBytes));
                if (n == 0 || std::memcmp(original.get(), piece.data(), n) != 0) throw Different{};
                at += n;
                piece.remove_prefix(n);
            }
        });
        write([&](std::string_view piece) { compared.Write(piece); });
        compared.Flush();
    } catch (const Different&) {
        return true;
    }
    return at != source.Size();
}

// A writer's end, where an input that is not what the survey saw shows: it
// is refused as any other change of the input is, naming the input.
template <class Writer>
void EndWriting(Writer& writer) {
    try {
        writer.EndOfInput();
    } catch (const InputChangedError&) {
        throw ReadError(kWrittenMeanwhile);
    }
}

// Whether the whole of `source` is GB18030; false where the system has no
// converter for it.
bool IsGb18030(Source& source) {
    try {
        Gb18030Decoder decoder;
        const auto ignore = [](std::u16string_view) {};
        source.ForEachPiece(0, [&](std::string_view piece) { decoder.Decode(piece, false, ignore); });
        decoder.Decode({}, true, ignore);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// What an input that is not UTF-8 may be, for the message that refuses it.
// NUL bytes are what UTF-16 without a mark looks like (ASCII and line breaks
// have one in every pair, on the side the byte order puts them) and never
// appear in GB18030 text; a hint that named the wrong encoding would lead
// -i to rewrite the file into something that cannot be read back.
std::string EncodingHint(Source& source) {
    std::uint64_t at = 0, nulAtEven = 0, nulAtOdd = 0;
    source.ForEachPiece(0, [&](std::string_view piece) {
        for (std::size_t i = 0; i < piece.size(); ++i) {
            if (piece[i] == '\0') ((at + i) % 2 == 0 ? nulAtEven : nulAtOdd) += 1;
        }
        at += piece.size();
    });
    if (nulAtEven + nulAtOdd != 0) {
        if (at % 2 != 0) return "; it holds NUL bytes, so it is not GB18030 either";
        const char* order = nulAtOdd >= nulAtEven ? "utf-16le" : "utf-16be";
        return std::string("; it looks like UTF-16 without a byte-order mark: try --encoding ") + order;
    }
    if (!IsGb18030(source)) return {};
    if (at % 2 != 0) return "; try --encoding gb18030";
    return "; it may be GB18030 or UTF-16 without a byte-order mark: see which reads right with "
           "--encoding gb18030, utf-16le or utf-16be and -o before using -i";
}

// UTF-8 formatted as bytes: a survey of the whole input, then a writing pass
// over it for each use of the result.
class Utf8Body : public Document::Body {
public:
    // `guessed`: read as UTF-8 by default, with no mark or name saying so.
    Utf8Body(Source& source, const DocumentSettings& settings, bool guessed)
        : source_(source), plan_(Survey(source, settings, guessed)) {}

    TextEncoding Encoding() const override { return TextEncoding::Utf8; }
    LineBreak LaidOutWith() const override { return plan_.options.lineBreak; }

    bool Changes() override {
        return Differs(source_, [&](const Sink& sink) { Write(sink); });
    }

    // The writing pass trusts the survey, so a file written to in between
    // is refused rather than laid out from bytes nobody checked.
    void Write(const Sink& sink) override {
        Utf8Writer writer(plan_, sink);
        source_.ForEachPiece(0, [&](std::string_view piece) { writer.Feed(piece); });
        EndWriting(writer);
        source_.CheckUnchanged();
    }

    // The result's bytes as they are written, decoded once the survey has
    // found them valid.
    void WriteUnits(const UnitSink& take) override {
        Utf8Units units(take);
        std::size_t mark = plan_.byteOrderMark ? kUtf8Bom.size() : 0;
        Write([&](std::string_view piece) {
            const std::size_t skipped = std::min(mark, piece.size());
            mark -= skipped;
            units.Feed(piece.substr(skipped));
        });
    }

private:
    static FormatPlan Survey(Source& source, const DocumentSettings& settings, bool guessed) {
        Utf8Survey survey(settings.layout, settings.options, Utf8Survey::MayPassLimit(source.Size()));
        try {
            source.ForEachPiece(0, [&](std::string_view piece) { survey.Feed(piece); });
            survey.EndOfInput();
        } catch (const InvalidUtf8Error& e) {
            std::string message = "invalid UTF-8 at byte offset " + std::to_string(e.offset);
            if (guessed) message += EncodingHint(source);
            throw InputError(message);
        }
        if (guessed && survey.HasNul()) {
            throw InputError("holds NUL bytes, as UTF-16 without a byte-order mark does; "
                             "try --encoding utf-16le or --encoding utf-16be");
        }
        return survey.Plan(ChooseLineBreak(settings.eol, survey.HasLf(), survey.HasCr()));
    }

    Source& source_;
    FormatPlan plan_;
};

char16_t Swap(char16_t u) { return static_cast<char16_t>((u >> 8) | (u << 8)); }

// UTF-16 and GB18030, decoded a piece at a time into code units for the
// formatter and encoded back the same way: a survey, then a writing pass for
// each use of the result, as for UTF-8.
class TextBody : public Document::Body {
public:
    TextBody(Source& source, const DocumentSettings& settings, Detected detected)
        : source_(source), encoding_(detected.encoding), mark_(detected.markBytes, '\0') {
        source.ReadAt(0, mark_.data(), mark_.size());
        const std::uint64_t bytes = source.Size() - mark_.size();
        if (encoding_ != TextEncoding::Gb18030 && bytes % 2 != 0) {
            throw InputError("UTF-16 text has an odd number of bytes (" + std::to_string(bytes) + ")");
        }
        // A character of GB18030 is never fewer bytes than code units.
        const std::uint64_t units = encoding_ == TextEncoding::Gb18030 ? bytes : bytes / 2;
        Utf16Survey survey(settings.layout, settings.options, Utf16Survey::MayPassLimit(units));
        ReadText([&](std::u16string_view piece) { survey.Feed(piece); });
        survey.EndOfInput();
        plan_ = survey.Plan(ChooseLineBreak(settings.eol, survey.HasLf(), survey.HasCr()));
    }

    TextEncoding Encoding() const override { return encoding_; }
    LineBreak LaidOutWith() const override { return plan_.options.lineBreak; }

    bool Changes() override {
        return Differs(source_, [&](const Sink& sink) { Write(sink); });
    }

    void Write(const Sink& sink) override {
        if (!mark_.empty()) sink(mark_);
        if (encoding_ == TextEncoding::Gb18030) {
            Gb18030Encoder encoder;
            Format([&](std::u16string_view piece) { encoder.Encode(piece, false, sink); });
            encoder.Encode({}, true, sink);
        } else if (!Swapped()) {
            Format([&](std::u16string_view piece) {
                sink(std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size() * 2));
            });
        } else {
            const std::unique_ptr<char16_t[]> swapped(new char16_t[Utf16Writer::kDefaultBuffer]);
            Format([&](std::u16string_view piece) {
                for (std::size_t at = 0; at < piece.size(); at += Utf16Writer::kDefaultBuffer) {
                    const std::size_t n = std::min(Utf16Writer::kDefaultBuffer, piece.size() - at);
                    for (std::size_t i = 0; i < n; ++i) swapped[i] = Swap(piece[at + i]);
                    sink(std::string_view(reinterpret_cast<const char*>(swapped.get()), n * 2));
                }
            });
        }
        source_.CheckUnchanged();
    }

    void WriteUnits(const UnitSink& take) override {
        Format(take);
        source_.CheckUnchanged();
    }

private:
    // The result, handed to `take` a piece at a time.
    void Format(const UnitSink& take) {
        Utf16Writer writer(plan_, take);
        ReadText([&](std::u16string_view piece) { writer.Feed(piece); });
        EndWriting(writer);
    }

    // Every code unit of the text, a piece at a time. The pieces read are
    // whole units (the text's size is even, and only the last piece is
    // short) unless the file changed under the reading.
    void ReadText(const UnitSink& take) {
        if (encoding_ == TextEncoding::Gb18030) return DecodeText(take);
        const std::unique_ptr<char16_t[]> units(new char16_t[kPieceBytes / 2]);
        const bool swapped = Swapped();
        // A piece may end within a unit (a mapped window of a file read from
        // an odd offset): its first byte waits for the next piece.
        char half[2];
        bool halfHeld = false;
        source_.ForEachPiece(mark_.size(), [&](std::string_view piece) {
            if (halfHeld && !piece.empty()) {
                half[1] = piece[0];
                piece.remove_prefix(1);
                halfHeld = false;
                std::memcpy(units.get(), half, 2);
                if (swapped) units[0] = Swap(units[0]);
                take(std::u16string_view(units.get(), 1));
            }
            if (piece.size() % 2 != 0) {
                half[0] = piece.back();
                piece.remove_suffix(1);
                halfHeld = true;
            }
            if (!swapped && source_.Mapped() && reinterpret_cast<std::uintptr_t>(piece.data()) % alignof(char16_t) == 0) {
                return take(std::u16string_view(reinterpret_cast<const char16_t*>(piece.data()), piece.size() / 2));
            }
            for (std::size_t at = 0; at < piece.size(); at += kPieceBytes) {
                const std::size_t bytes = std::min(kPieceBytes, piece.size() - at);
                const std::size_t n = bytes / 2;
                std::memcpy(units.get(), piece.data() + at, bytes);
                if (swapped) {
                    for (std::size_t i = 0; i < n; ++i) units[i] = Swap(units[i]);
                }
                take(std::u16string_view(units.get(), n));
            }
        });
        if (halfHeld) throw ReadError(kWrittenMeanwhile);  // its size was even when it was opened
    }

    void DecodeText(const UnitSink& take) {
        Gb18030Decoder decoder;
        try {
            source_.ForEachPiece(
                mark_.size(), [&](std::string_view piece) { decoder.Decode(piece, false, take); }, true);
            decoder.Decode({}, true, take);
        } catch (const DecodeError& e) {
            throw InputError("invalid GB18030 at byte offset " + std::to_string(e.offset + mark_.size()));
        }
    }

    // Whether the file's byte order is not the machine's.
    bool Swapped() const { return (encoding_ == TextEncoding::Utf16BE) != (std::endian::native == std::endian::big); }

    Source& source_;
    TextEncoding encoding_;
    std::string mark_;
    FormatPlan plan_;
};

}  // namespace

Document::Document(Source& source, const DocumentSettings& settings) : source_(source) {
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

LineBreak Document::LaidOutWith() const { return body_->LaidOutWith(); }
bool Document::Changes() { return body_->Changes(); }
// Nothing made of a piece of the input goes out before the piece is known
// whole.
void Document::Write(const Sink& sink) {
    body_->Write([&](std::string_view piece) {
        source_.CheckWhole();
        sink(piece);
    });
}
void Document::WriteUnits(const UnitSink& take) {
    body_->WriteUnits([&](std::u16string_view piece) {
        source_.CheckWhole();
        take(piece);
    });
}

}  // namespace pennwick::cli
