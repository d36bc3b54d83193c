// GB18030 through ICU converters, which carry a split character between calls.
// ICU is loaded when a text first needs it, not with the program: most runs
// never do, and loading it with the C++ library it brings took half of a
// run's start (0.5 of 1.1 ms).
#include "codec.h"

#include <dlfcn.h>
#include <unicode/ucnv.h>
#include <unicode/uvernum.h>

#include <algorithm>
#include <iterator>
#include <new>
#include <optional>
#include <type_traits>

namespace pennwick::cli {
namespace {

// The name a function of ICU's has in its library: the headers give each
// its version's name (ucnv_open is ucnv_open_72).
#define PENNWICK_ICU_SYMBOL(function) PENNWICK_ICU_QUOTED(function)
#define PENNWICK_ICU_QUOTED(name) #name

// The functions of ICU this codec calls, found in the library of the
// version it was built with.
struct IcuLibrary {
    decltype(&ucnv_open) open;
    decltype(&ucnv_close) close;
    decltype(&u_errorName) errorName;
    decltype(&ucnv_setToUCallBack) setToUCallBack;
    decltype(&ucnv_setFromUCallBack) setFromUCallBack;
    decltype(&UCNV_TO_U_CALLBACK_STOP) toUStop;
    decltype(&UCNV_FROM_U_CALLBACK_STOP) fromUStop;
    decltype(&ucnv_toUnicode) toUnicode;
    decltype(&ucnv_fromUnicode) fromUnicode;
    decltype(&ucnv_getInvalidChars) getInvalidChars;
    decltype(&ucnv_toUCountPending) toUCountPending;
};

// Loaded once, and kept to the process's end; a library that cannot be
// loaded is said to be so, as a converter that cannot be opened is.
IcuLibrary LoadIcu() {
    constexpr const char* kLibrary = "libicuuc.so." U_ICU_VERSION_SHORT;
    void* library = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) throw std::runtime_error(std::string("GB18030 converter: cannot load ") + kLibrary);
    IcuLibrary icu{};
    const auto find = [&](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
        if (function == nullptr) {
            throw std::runtime_error(std::string("GB18030 converter: ") + kLibrary + " has no " + name);
        }
    };
    find(icu.open, PENNWICK_ICU_SYMBOL(ucnv_open));
    find(icu.close, PENNWICK_ICU_SYMBOL(ucnv_close));
    find(icu.errorName, PENNWICK_ICU_SYMBOL(u_errorName));
    find(icu.setToUCallBack, PENNWICK_ICU_SYMBOL(ucnv_setToUCallBack));
    find(icu.setFromUCallBack, PENNWICK_ICU_SYMBOL(ucnv_setFromUCallBack));
    find(icu.toUStop, PENNWICK_ICU_SYMBOL(UCNV_TO_U_CALLBACK_STOP));
    find(icu.fromUStop, PENNWICK_ICU_SYMBOL(UCNV_FROM_U_CALLBACK_STOP));
    find(icu.toUnicode, PENNWICK_ICU_SYMBOL(ucnv_toUnicode));
    find(icu.fromUnicode, PENNWICK_ICU_SYMBOL(ucnv_fromUnicode));
    find(icu.getInvalidChars, PENNWICK_ICU_SYMBOL(ucnv_getInvalidChars));
    find(icu.toUCountPending, PENNWICK_ICU_SYMBOL(ucnv_toUCountPending));
    return icu;
}

const IcuLibrary& Icu() {
    static const IcuLibrary icu = LoadIcu();
    return icu;
}

struct CloseConverter {
    void operator()(UConverter* c) const { Icu().close(c); }
};
using Converter = std::unique_ptr<UConverter, CloseConverter>;

[[noreturn]] void ThrowFor(UErrorCode status) {
    if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
    throw std::runtime_error(std::string("GB18030 converter: ") + Icu().errorName(status));
}

Converter Open() {
    const IcuLibrary& icu = Icu();
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(icu.open("GB18030", &status));
    if (U_FAILURE(status)) ThrowFor(status);
    icu.setToUCallBack(converter.get(), icu.toUStop, nullptr, nullptr, nullptr, &status);
    icu.setFromUCallBack(converter.get(), icu.fromUStop, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) ThrowFor(status);
    return converter;
}

bool IsInvalid(UErrorCode status) {
    return status == U_ILLEGAL_CHAR_FOUND || status == U_INVALID_CHAR_FOUND || status == U_TRUNCATED_CHAR_FOUND;
}

// Where the first invalid sequence begins in `bytes`, which start on a
// character boundary and are decoded in one call, so that no sequence is
// split between calls (the converter reports a split one from where it
// resumed); none when they are valid.
std::optional<std::size_t> FirstInvalidByte(std::string_view bytes, bool last) {
    const Converter converter = Open();
    UChar units[4096];
    const char* in = bytes.data();
    for (;;) {
        UChar* out = units;
        UErrorCode status = U_ZERO_ERROR;
        Icu().toUnicode(converter.get(), &out, units + std::size(units), &in, bytes.data() + bytes.size(), nullptr,
                       last, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) continue;
        if (!IsInvalid(status)) {
            if (U_FAILURE(status)) ThrowFor(status);
            return std::nullopt;
        }
        char invalid[32];
        int8_t length = sizeof invalid;
        UErrorCode ignored = U_ZERO_ERROR;
        Icu().getInvalidChars(converter.get(), invalid, &length, &ignored);
        return static_cast<std::size_t>(in - bytes.data()) - static_cast<std::size_t>(length);
    }
}

}  // namespace

struct Gb18030Decoder::State {
    Converter converter = Open();
    std::uint64_t fed = 0;  // bytes handed to the converter
    // The bytes of a character split between pieces, which the converter
    // holds too: everything before them decoded.
    char pending[3];
    std::size_t pendingBytes = 0;
    UChar units[16384];

    // Remembers the bytes the converter holds after taking `bytes`.
    void Keep(std::string_view bytes) {
        UErrorCode counted = U_ZERO_ERROR;
        const int held = Icu().toUCountPending(converter.get(), &counted);
        // A character is at most four bytes, so at most three wait.
        const std::size_t waiting = std::min<std::size_t>(std::max(0, held), sizeof pending);
        const std::size_t fromBytes = std::min(waiting, bytes.size());
        const std::size_t fromBefore = std::min(waiting - fromBytes, pendingBytes);
        std::copy_n(pending + pendingBytes - fromBefore, fromBefore, pending);
        std::copy_n(bytes.data() + bytes.size() - fromBytes, fromBytes, pending + fromBefore);
        pendingBytes = fromBefore + fromBytes;
        fed += bytes.size();
    }

    // Where the first invalid sequence begins, the converter having stopped
    // at one while taking `bytes`: searched for again from the boundary
    // before the pending bytes, the split character joined first.
    std::uint64_t FirstInvalid(std::string_view bytes, bool last) const {
        std::uint64_t boundary = fed - pendingBytes;
        if (pendingBytes > 0) {
            const auto next = static_cast<unsigned char>(pendingBytes > 1 ? pending[1] : bytes.empty() ? 0 : bytes[0]);
            const std::size_t length =
                std::max(Gb18030CharBytes(static_cast<unsigned char>(pending[0]), next), pendingBytes);
            char joined[4];
            const std::size_t taken = std::min(bytes.size(), length - pendingBytes);
            std::copy_n(pending, pendingBytes, joined);
            std::copy_n(bytes.data(), taken, joined + pendingBytes);
            const std::size_t joinedBytes = pendingBytes + taken;
            const std::optional<std::size_t> invalid =
                FirstInvalidByte(std::string_view(joined, joinedBytes), last || joinedBytes == length);
            if (invalid) return boundary + *invalid;
            boundary += joinedBytes;
            bytes.remove_prefix(taken);
        }
        return boundary + FirstInvalidByte(bytes, last).value_or(bytes.size());
    }
};

Gb18030Decoder::Gb18030Decoder() : state_(std::make_unique<State>()) {}
Gb18030Decoder::~Gb18030Decoder() = default;

void Gb18030Decoder::Decode(std::string_view bytes, bool last, const std::function<void(std::u16string_view)>& take) {
    State& s = *state_;
    const char* in = bytes.data();
    const char* const end = in + bytes.size();
    for (;;) {
        UChar* out = s.units;
        UErrorCode status = U_ZERO_ERROR;
        Icu().toUnicode(s.converter.get(), &out, s.units + std::size(s.units), &in, end, nullptr, last, &status);
        const auto units = static_cast<std::size_t>(out - s.units);
        if (units > 0) take(std::u16string_view(reinterpret_cast<const char16_t*>(s.units), units));
        if (IsInvalid(status)) throw DecodeError(s.FirstInvalid(bytes, last));
        if (status == U_BUFFER_OVERFLOW_ERROR) continue;
        if (U_FAILURE(status)) ThrowFor(status);
        break;
    }
    s.Keep(bytes);
}

struct Gb18030Encoder::State {
    Converter converter = Open();
    char bytes[kPieceBytes];
};

Gb18030Encoder::Gb18030Encoder() : state_(std::make_unique<State>()) {}
Gb18030Encoder::~Gb18030Encoder() = default;

void Gb18030Encoder::Encode(std::u16string_view units, bool last, const Sink& sink) {
    State& s = *state_;
    const UChar* in = reinterpret_cast<const UChar*>(units.data());
    const UChar* const end = in + units.size();
    for (;;) {
        char* out = s.bytes;
        UErrorCode status = U_ZERO_ERROR;
        Icu().fromUnicode(s.converter.get(), &out, s.bytes + kPieceBytes, &in, end, nullptr, last, &status);
        if (out != s.bytes) sink(std::string_view(s.bytes, static_cast<std::size_t>(out - s.bytes)));
        if (status == U_BUFFER_OVERFLOW_ERROR) continue;
        if (U_FAILURE(status)) ThrowFor(status);
        return;
    }
}

}  // namespace pennwick::cli
