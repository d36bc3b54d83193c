// Which characters the layouts treat as spaces, and which as the ASCII
// letters and digits keepLatinSpaces looks for: said once here, and every
// set's classification and the scalar one built from it. The sets test
// each unit against every entry, in the entries' order, ORing the results as
// a balanced tree (four spaces: (0 | 1) | (2 | 3)).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace pennwick::detail {

// The space-like characters, all removed; U+0020 (kBlank) alone may be kept
// between Latin words. Characters of the Basic Multilingual Plane: one UTF-16
// code unit, at most three bytes of UTF-8.
inline constexpr char16_t kBlank = u' ';
inline constexpr std::array<char16_t, 4> kSpaces = {kBlank, u'\t', u'\u00A0', u'\u3000'};

// ASCII letters and digits: c is in a range when (c | fold) - low is at most
// span, unsigned (fold 0x20 takes 'A' to 'Z' to 'a' to 'z').
struct AsciiRange {
    char low, span, fold;
};
inline constexpr std::array<AsciiRange, 2> kAlnumRanges = {AsciiRange{'a', 25, 0x20}, AsciiRange{'0', 9, 0}};

namespace characters {

template <std::size_t... I>
constexpr bool IsSpace(std::uint32_t c, std::index_sequence<I...>) {
    return ((c == kSpaces[I]) || ...);
}

template <std::size_t... I>
constexpr bool IsAsciiAlnum(std::uint32_t c, std::index_sequence<I...>) {
    return ((((c | static_cast<std::uint32_t>(kAlnumRanges[I].fold)) - static_cast<std::uint32_t>(kAlnumRanges[I].low)) <=
             static_cast<std::uint32_t>(kAlnumRanges[I].span)) ||
            ...);
}

}  // namespace characters

constexpr bool IsSpace(std::uint32_t c) {
    return characters::IsSpace(c, std::make_index_sequence<kSpaces.size()>());
}

constexpr bool IsAsciiAlnum(std::uint32_t c) {
    return characters::IsAsciiAlnum(c, std::make_index_sequence<kAlnumRanges.size()>());
}

// The spaces in UTF-8: those of one byte, and those of two or three (a
// space-like character may run past a block's end by two bytes at most,
// which is as far as the blocks look ahead). A longer space is told by its
// bytes, each found by a compare with one of kWideSpaceBytes.
struct WideSpace {
    std::size_t size;
    std::array<std::size_t, 3> byte;  // for each byte, its place in kWideSpaceBytes
};

namespace characters {

constexpr std::size_t CountAscii() {
    std::size_t n = 0;
    for (const char16_t s : kSpaces) n += s < 0x80 ? 1 : 0;
    return n;
}

constexpr std::array<unsigned char, 3> Utf8Of(char16_t c) {
    if (c < 0x800) return {static_cast<unsigned char>(0xC0 | (c >> 6)), static_cast<unsigned char>(0x80 | (c & 0x3F)), 0};
    return {static_cast<unsigned char>(0xE0 | (c >> 12)), static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)),
            static_cast<unsigned char>(0x80 | (c & 0x3F))};
}

// The distinct bytes of the wider spaces, as many as there are.
struct Bytes {
    std::array<unsigned char, 3 * kSpaces.size()> bytes{};
    std::size_t size = 0;

    constexpr std::size_t Place(unsigned char b) {
        for (std::size_t i = 0; i < size; ++i) {
            if (bytes[i] == b) return i;
        }
        bytes[size] = b;
        return size++;
    }
};

constexpr Bytes WideBytes() {
    Bytes all;
    for (const char16_t s : kSpaces) {
        if (s < 0x80) continue;
        const auto utf8 = Utf8Of(s);
        for (std::size_t k = 0; k < (s < 0x800 ? 2u : 3u); ++k) all.Place(utf8[k]);
    }
    return all;
}

}  // namespace characters

inline constexpr auto kAsciiSpaces = [] {
    std::array<unsigned char, characters::CountAscii()> ascii{};
    std::size_t n = 0;
    for (const char16_t s : kSpaces) {
        if (s < 0x80) ascii[n++] = static_cast<unsigned char>(s);
    }
    return ascii;
}();

inline constexpr auto kWideSpaceBytes = [] {
    constexpr characters::Bytes all = characters::WideBytes();
    std::array<unsigned char, all.size> bytes{};
    for (std::size_t i = 0; i < all.size; ++i) bytes[i] = all.bytes[i];
    return bytes;
}();

inline constexpr auto kWideSpaces = [] {
    std::array<WideSpace, kSpaces.size() - kAsciiSpaces.size()> wide{};
    characters::Bytes places = characters::WideBytes();
    std::size_t n = 0;
    for (const char16_t s : kSpaces) {
        if (s < 0x80) continue;
        const auto utf8 = characters::Utf8Of(s);
        WideSpace& w = wide[n++];
        w.size = s < 0x800 ? 2 : 3;
        for (std::size_t k = 0; k < w.size; ++k) w.byte[k] = places.Place(utf8[k]);
    }
    return wide;
}();

}  // namespace pennwick::detail
