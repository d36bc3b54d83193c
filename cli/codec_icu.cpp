// Multi-byte conversions through ICU converters.
#include "codec.h"

#include <unicode/ucnv.h>

#include <memory>
#include <new>

namespace pennwick::cli {

namespace {

struct CloseConverter {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, CloseConverter>;

Converter Open(MultiByte encoding) {
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(encoding == MultiByte::Utf8 ? "UTF-8" : "GB18030", &status));
    if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                          &status);
    if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
    return converter;
}

// Runs a conversion into a scratch chunk only to count its output, so that a
// second run can write straight into storage of the exact size. Leaves
// `source` where the converter stopped.
template <class Out, class In, class Step>
UErrorCode Count(const In*& source, const In* end, Step step, std::size_t& length) {
    Out chunk[16384];
    for (;;) {
        Out* target = chunk;
        UErrorCode status = U_ZERO_ERROR;
        step(&target, chunk + std::size(chunk), &source, end, &status);
        length += static_cast<std::size_t>(target - chunk);
        if (status != U_BUFFER_OVERFLOW_ERROR) return status;
    }
}

void ThrowFor(UErrorCode status) {
    if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
    throw std::runtime_error(u_errorName(status));
}

}  // namespace

std::u16string DecodeMultiByte(std::string_view bytes, MultiByte encoding) {
    const Converter converter = Open(encoding);
    const auto step = [&](UChar** target, UChar* targetEnd, const char** source,
                          const char* sourceEnd, UErrorCode* status) {
        ucnv_toUnicode(converter.get(), target, targetEnd, source, sourceEnd, nullptr, true, status);
    };
    const char* const end = bytes.data() + bytes.size();
    const char* source = bytes.data();
    std::size_t length = 0;
    const UErrorCode status = Count<UChar>(source, end, step, length);
    if (status == U_ILLEGAL_CHAR_FOUND || status == U_INVALID_CHAR_FOUND ||
        status == U_TRUNCATED_CHAR_FOUND) {
        char invalid[32];
        int8_t invalidLength = sizeof invalid;
        UErrorCode ignored = U_ZERO_ERROR;
        ucnv_getInvalidChars(converter.get(), invalid, &invalidLength, &ignored);
        throw DecodeError(static_cast<std::size_t>(source - bytes.data()) -
                          static_cast<std::size_t>(invalidLength));
    }
    if (U_FAILURE(status)) ThrowFor(status);

    ucnv_resetToUnicode(converter.get());
    std::u16string text(length, u'\0');
    UChar* target = text.data();
    source = bytes.data();
    UErrorCode written = U_ZERO_ERROR;
    step(&target, text.data() + length, &source, end, &written);
    if (U_FAILURE(written)) ThrowFor(written);
    return text;
}

std::string EncodeMultiByte(std::u16string_view text, MultiByte encoding) {
    const Converter converter = Open(encoding);
    const auto step = [&](char** target, char* targetEnd, const UChar** source,
                          const UChar* sourceEnd, UErrorCode* status) {
        ucnv_fromUnicode(converter.get(), target, targetEnd, source, sourceEnd, nullptr, true, status);
    };
    const UChar* const end = text.data() + text.size();
    const UChar* source = text.data();
    std::size_t length = 0;
    const UErrorCode status = Count<char>(source, end, step, length);
    if (U_FAILURE(status)) ThrowFor(status);

    ucnv_resetFromUnicode(converter.get());
    std::string bytes(length, '\0');
    char* target = bytes.data();
    source = text.data();
    UErrorCode written = U_ZERO_ERROR;
    step(&target, bytes.data() + length, &source, end, &written);
    if (U_FAILURE(written)) ThrowFor(written);
    return bytes;
}

}  // namespace pennwick::cli
