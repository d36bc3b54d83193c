// The kernels in plain C++, for any processor.
#pragma once

#include <cstring>

#include "blocks.h"
#include "sets/kernel_set.h"
#include "sets/kernels.h"

namespace pennwick::detail {
namespace {

// Classifies blocks with scalar helpers and compresses eight units at a time, one template serving
// both unit sizes: a drop of 0b101 leaves out units 0 and 2 and returns out + 6.
template <class Unit>
PENNWICK_INLINE Unit* CompressGroup(Unit* out, const Unit* p, unsigned drop) {
    if (drop != 0) return CompressScalar(out, p, 8, drop);
    // With nothing dropped, one copy moves all eight units; memcpy requires that out and p don't
    // overlap.
    std::memcpy(out, p, 8 * sizeof(Unit));
    return out + 8;
}

// Without a Utf16Mask type here, Utf16MaskFor falls back to 32-bit masks.
struct Portable {
    PENNWICK_INLINE static std::size_t Ones(std::uint64_t mask) { return CountBits(mask); }
    PENNWICK_INLINE static Utf16Raw Raw16(const char16_t* p) { return ScalarRaw(p, Utf16Block::kWidth); }
    PENNWICK_INLINE static Utf8Raw Raw8(const unsigned char* p) { return ScalarRaw(p, Utf8Block::kWidth); }
    PENNWICK_INLINE static char16_t* Compress16(char16_t* out, const char16_t* p, unsigned drop) {
        return CompressGroup(out, p, drop);
    }
    PENNWICK_INLINE static unsigned char* Compress8(unsigned char* out, const unsigned char* p, unsigned drop) {
        return CompressGroup(out, p, drop);
    }
};
static_assert(KernelSet<Portable>);

}  // namespace

}  // namespace pennwick::detail
