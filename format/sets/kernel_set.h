// What an instruction set's kernels provide (KernelSet), and the abilities a
// set may add, each named once here and asked for by name everywhere else.
// A set is a struct of static functions (Portable, Sse2, Avx2, Avx512 in this
// folder); the algorithm takes it as its template argument Isa.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>

#include "characters.h"

namespace pennwick::detail {

// What a set finds in a block of UTF-16 code units, one bit each.
template <class Mask>
struct Utf16RawOf {
    Mask spaces, blank, cr, lf, alnum;
};
using Utf16Raw = Utf16RawOf<std::uint32_t>;

// What a set finds in 64 bytes, one bit each.
struct Utf8Raw {
    std::uint64_t blank, cr, lf, nul, alnum;
    std::uint64_t asciiSpaces;                           // the spaces of one byte (kAsciiSpaces)
    std::array<std::uint64_t, kWideSpaceBytes.size()> wide;  // each byte of kWideSpaceBytes
    std::uint64_t continuation;  // 80 to BF
    std::uint64_t fourByte;      // F0 and above: the lead of a character of two code units
    std::uint64_t high;          // 80 and above
};

// What the survey still looks for once it knows how the result starts.
struct Utf8Breaks {
    std::uint64_t cr, lf, nul, high;
};

// Ability: UTF-16 classified 64 units at a time (Isa::Utf16Mask is
// std::uint64_t), so that the work done once a block is halved; else 32.
template <class Isa>
concept ClassifiesUtf16By64 = std::same_as<typename Isa::Utf16Mask, std::uint64_t>;

// The mask of a set's UTF-16 blocks.
template <class Isa>
struct Utf16MaskOf {
    using type = std::uint32_t;
};
template <ClassifiesUtf16By64 Isa>
struct Utf16MaskOf<Isa> {
    using type = std::uint64_t;
};
template <class Isa>
using Utf16MaskFor = typename Utf16MaskOf<Isa>::type;

// What every set provides: the masks of a whole block of each encoding (32
// or 64 UTF-16 code units at p, 64 bytes at p), the bits set in a mask, and
// eight units or bytes less those whose bit is set in drop's low eight bits,
// stored at out (which may be written eight units far whatever is kept),
// returning the end of the kept ones.
template <class Isa>
concept KernelSet = requires(std::uint64_t mask, const char16_t* p16, char16_t* out16, const unsigned char* p8,
                             unsigned char* out8, unsigned drop) {
    { Isa::Ones(mask) } -> std::same_as<std::size_t>;
    { Isa::Raw16(p16) } -> std::same_as<Utf16RawOf<Utf16MaskFor<Isa>>>;
    { Isa::Raw8(p8) } -> std::same_as<Utf8Raw>;
    { Isa::Compress16(out16, p16, drop) } -> std::same_as<char16_t*>;
    { Isa::Compress8(out8, p8, drop) } -> std::same_as<unsigned char*>;
};

// Ability: a whole block less the units in drop compressed in one step (32
// UTF-16 code units, or 64 bytes), storing a whole block's width at out.
// Without it a block is compressed eight units at a time.
template <class Isa>
concept CompressesBlocks = requires(char16_t* out16, const char16_t* p16, unsigned char* out8,
                                    const unsigned char* p8) {
    { Isa::CompressBlock16(out16, p16, std::uint32_t{0}) } -> std::same_as<char16_t*>;
    { Isa::CompressBlock8(out8, p8, std::uint64_t{0}) } -> std::same_as<unsigned char*>;
};

// Ability: 64 bytes checked as UTF-8 on their own, the bytes before them
// taken as ASCII: a bit for each byte where it goes wrong. The validator
// walks the bytes of a sequence crossing the block's edges.
template <class Isa>
concept ChecksUtf8BlockAlone = requires(const unsigned char* p) {
    { Isa::Utf8Errors(p) } -> std::same_as<std::uint64_t>;
};

// Ability: 64 bytes checked as UTF-8 going on from the 16 bytes before them
// (a sequence left open at the end is not yet wrong), so that a sequence
// crossing the blocks' edge is checked with the rest.
template <class Isa>
concept ChecksUtf8AcrossBlocks = requires(const unsigned char* p) {
    { Isa::Utf8Invalid(p, p) } -> std::same_as<bool>;
};

// Ability: the masks the survey still looks for found in 64 bytes alone,
// cheaper than all of Raw8.
template <class Isa>
concept FindsUtf8Breaks = requires(const unsigned char* p) {
    { Isa::Breaks8(p) } -> std::same_as<Utf8Breaks>;
};

// What a set's own loop over whole UTF-8 blocks takes over from the writer
// and hands back (WritesUtf8Blocks): where the result goes, the layout's
// line break and indent, and the rules' state between blocks.
struct Utf8Loop {
    unsigned char* out;
    const unsigned char* limit;  // no block is begun past it
    const unsigned char* indent;  // kIndentRoom bytes, the indent first
    std::size_t indentBytes;
    bool lfBreaks;    // LF alone is the line break; else CR LF
    bool afterBreak;  // nothing kept since the last line break
    bool pendingCr;   // the last block ended in a CR, dropped until its LF
    std::uint64_t spill;  // the next block's bytes of a space begun before it

    static constexpr std::size_t kIndentRoom = 32;
};

// Ability: whole UTF-8 blocks written without the rules' sink, for the
// layouts that keep no space between Latin words, as long as each block is
// settled by its masks; returns the bytes taken (whole blocks), stopping
// before a block it leaves to the rules or once out passes limit.
template <class Isa>
concept WritesUtf8Blocks = requires(Utf8Loop& loop, const unsigned char* p, std::size_t n) {
    { Isa::WriteUtf8Blocks(loop, p, n) } -> std::same_as<std::size_t>;
};

}  // namespace pennwick::detail
