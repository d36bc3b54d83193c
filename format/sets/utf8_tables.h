// The tables of UTF-8 validation by byte pairs, after the method of Keiser and
// Lemire ("Validating UTF-8 in less than one instruction per byte"), which the
// AVX2 and AVX-512 kernels load: each byte pair's high and low halves are
// looked up in three tables of the errors they allow, one bit an error, and
// the three results ANDed; a bit left set is an error.
#pragma once

#include <array>

namespace pennwick::detail::utf8_tables {

inline constexpr char kTooShort = 1 << 0;  // a lead where a continuation was due
inline constexpr char kTooLong = 1 << 1;   // a continuation after ASCII
inline constexpr char kOverlong3 = 1 << 2;
inline constexpr char kTooLarge = 1 << 3;  // past U+10FFFF
inline constexpr char kSurrogate = 1 << 4;
inline constexpr char kOverlong2 = 1 << 5;
inline constexpr char kTooLarge1000 = 1 << 6;
inline constexpr char kOverlong4 = 1 << 6;
inline constexpr char kTwoConts = static_cast<char>(1 << 7);  // a continuation after a continuation
inline constexpr char kCarry = kTooShort | kTooLong | kTwoConts;

using Table = std::array<char, 16>;

// The first byte of a pair by its high half.
inline constexpr Table kByte1High = {
    kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
    kTwoConts, kTwoConts, kTwoConts, kTwoConts,
    kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
    kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};

// The first byte of a pair by its low half.
inline constexpr char kLarge = kCarry | kTooLarge | kTooLarge1000;
inline constexpr Table kByte1Low = {
    kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry, kCarry | kTooLarge,
    kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge | kSurrogate, kLarge, kLarge};

// The second byte of a pair by its high half.
inline constexpr char kCont8 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4;
inline constexpr char kCont9 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge;
inline constexpr char kContAB = kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge;
inline constexpr Table kByte2High = {
    kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
    kCont8, kCont9, kContAB, kContAB, kTooShort, kTooShort, kTooShort, kTooShort};

// The third and fourth bytes of a sequence must be continuations: taken
// away (unsigned, saturating) from the byte two places before, or three, the
// high bit of what is left marks a byte after a lead of E0 or more, or of F0
// or more.
inline constexpr char kThirdByteLead = static_cast<char>(0xE0 - 0x80);
inline constexpr char kFourthByteLead = static_cast<char>(0xF0 - 0x80);

}  // namespace pennwick::detail::utf8_tables
