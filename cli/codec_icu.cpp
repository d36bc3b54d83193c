// GB18030 through an ICU converter, a buffer at a time.
#include "codec.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <memory>
#include <new>

namespace pennwick::cli {
namespace {

struct CloseConverter {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, CloseConverter>;

[[noreturn]] void ThrowFor(UErrorCode status) {
    if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
    throw std::runtime_error(std::string("GB18030 converter: ") + u_errorName(status));
}

Converter Open() {
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open("GB18030", &status));
    if (U_FAILURE(status)) ThrowFor(status);
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) ThrowFor(status);
    return converter;
}

bool IsInvalid(UErrorCode status) {
    return status == U_ILLEGAL_CHAR_FOUND || status == U_INVALID_CHAR_FOUND || status == U_TRUNCATED_CHAR_FOUND;
}

// Where the first invalid sequence begins in `bytes`, which start on a
// character boundary and are decoded whole, so that no sequence is split
// between calls (the converter reports a split one from where it resumed).
std::uint64_t FirstInvalidByte(std::string_view bytes, bool last) {
    const Converter converter = Open();
    UChar units[16384];
    const char* in = bytes.data();
    for (;;) {
        UChar* out = units;
        UErrorCode status = U_ZERO_ERROR;
        ucnv_toUnicode(converter.get(), &out, units + std::size(units), &in, bytes.data() + bytes.size(), nullptr,
                       last, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) continue;
        char invalid[32];
        int8_t length = sizeof invalid;
        UErrorCode ignored = U_ZERO_ERROR;
        ucnv_getInvalidChars(converter.get(), invalid, &length, &ignored);
        return static_cast<std::uint64_t>(in - bytes.data()) - static_cast<std::uint64_t>(length);
    }
}

// Decodes piece by piece, handing each stretch of text to `take`. A
// character split between pieces waits in the converter.
template <class Take>
void Decode(Source& source, std::uint64_t from, Take take) {
    const Converter converter = Open();
    UChar units[16384];
    std::uint64_t consumed = from;  // bytes of the input handed to the converter
    const auto convert = [&](std::string_view piece, bool last) {
        UErrorCode counted = U_ZERO_ERROR;
        const auto waiting = static_cast<std::uint64_t>(std::max(0, ucnv_toUCountPending(converter.get(), &counted)));
        const char* in = piece.data();
        const char* const end = in + piece.size();
        for (;;) {
            UChar* out = units;
            UErrorCode status = U_ZERO_ERROR;
            ucnv_toUnicode(converter.get(), &out, units + std::size(units), &in, end, nullptr, last, &status);
            take(std::u16string_view(reinterpret_cast<const char16_t*>(units), static_cast<std::size_t>(out - units)));
            if (IsInvalid(status)) {
                // Found again from the last character boundary before the piece.
                const std::uint64_t boundary = consumed - waiting;
                std::string bytes(static_cast<std::size_t>(waiting) + piece.size(), '\0');
                bytes.resize(source.ReadAt(boundary, bytes.data(), bytes.size()));
                throw DecodeError(boundary + FirstInvalidByte(bytes, last) - from);
            }
            if (status == U_BUFFER_OVERFLOW_ERROR) continue;
            if (U_FAILURE(status)) ThrowFor(status);
            break;
        }
        consumed += piece.size();
    };
    source.ForEachPiece(from, [&](std::string_view piece) { convert(piece, false); });
    convert({}, true);
}

}  // namespace

std::u16string DecodeGb18030(Source& source, std::uint64_t from) {
    std::u16string text;
    text.reserve(static_cast<std::size_t>(source.Size() - from));  // a character is never fewer bytes than units
    Decode(source, from, [&](std::u16string_view units) { text.append(units); });
    return text;
}

bool IsGb18030(Source& source, std::uint64_t from) {
    try {
        Decode(source, from, [](std::u16string_view) {});
        return true;
    } catch (const DecodeError&) {
        return false;
    }
}

void EncodeGb18030(std::u16string_view text, const Sink& sink) {
    const Converter converter = Open();
    const std::unique_ptr<char[]> buffer(new char[kPieceBytes]);
    char* const bytes = buffer.get();
    const UChar* in = reinterpret_cast<const UChar*>(text.data());
    const UChar* const end = in + text.size();
    for (;;) {
        char* out = bytes;
        UErrorCode status = U_ZERO_ERROR;
        ucnv_fromUnicode(converter.get(), &out, bytes + kPieceBytes, &in, end, nullptr, true, &status);
        sink(std::string_view(bytes, static_cast<std::size_t>(out - bytes)));
        if (status == U_BUFFER_OVERFLOW_ERROR) continue;
        if (U_FAILURE(status)) ThrowFor(status);
        return;
    }
}

}  // namespace pennwick::cli
