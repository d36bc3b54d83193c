// The layout rules, once for both encodings: a stream of classified blocks in,
// what to keep, where the line breaks go and what to insert out, to a sink.
#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "format.h"
#include "sets/kernel_set.h"

// The steps of the hot loop, inlined into each instruction set's entry points
// whatever the compiler's estimate: a step left out of line would be compiled
// for no set in particular and call the set's kernels one at a time. What is
// not marked is left to the compiler, and runs rarely (a block walked
// position by position, a result outgrowing its room, an error).
#if defined(_MSC_VER) && !defined(__clang__)
#define PENNWICK_INLINE __forceinline
#elif defined(__GNUC__) || defined(__clang__)
#define PENNWICK_INLINE inline __attribute__((always_inline))
#else
#define PENNWICK_INLINE inline
#endif
#if defined(_MSC_VER) && !defined(__clang__)
#define PENNWICK_NOINLINE __declspec(noinline)
#elif defined(__GNUC__) || defined(__clang__)
#define PENNWICK_NOINLINE __attribute__((noinline))
#else
#define PENNWICK_NOINLINE
#endif

namespace pennwick::detail {

inline constexpr std::uint64_t kTitlePrefix = 48;
inline constexpr std::uint64_t kShortLine = 20;
inline constexpr std::uint64_t kNone = ~std::uint64_t{0};

template <class Mask>
inline constexpr std::size_t kMaskBits = std::numeric_limits<Mask>::digits;

// The lowest n bits.
template <class Mask>
constexpr Mask LowBits(std::size_t n) {
    return n >= kMaskBits<Mask> ? ~Mask{0} : static_cast<Mask>((Mask{1} << n) - 1);
}

// Bits [from, to).
template <class Mask>
constexpr Mask Bits(std::size_t from, std::size_t to) {
    return LowBits<Mask>(to) & ~LowBits<Mask>(from);
}

// Without a popcount instruction in the target, std::popcount may become a
// library call.
constexpr std::size_t CountBits(std::uint64_t v) {
    v = v - ((v >> 1) & 0x5555555555555555u);
    v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<std::size_t>((v * 0x0101010101010101u) >> 56);
}

// A block of the text as the rules see it: one bit a position (a UTF-16 code
// unit or a UTF-8 byte), lowest first. Each encoding's block type adds its
// data and what its sinks need, and has these members:
template <class B>
concept ClassifiedBlock = requires(const B& b) {
    typename B::Mask;
    { b.size } -> std::convertible_to<std::size_t>;  // positions in the block, up to the mask's width
    { b.spaces } -> std::convertible_to<typename B::Mask>;  // every position of a space-like character
    { b.blanks } -> std::convertible_to<typename B::Mask>;  // U+0020 (needed with keepLatinSpaces)
    { b.alnums } -> std::convertible_to<typename B::Mask>;  // ASCII letters and digits (the same)
    { b.crs } -> std::convertible_to<typename B::Mask>;
    { b.lfs } -> std::convertible_to<typename B::Mask>;
};

// Of the line breaks whose first positions are `heads`, those that start one:
// where the position before, spaces skipped, is one of `others` (or was,
// before the block, when a break was not the last thing kept). Adding a bit
// just above each of the others to the space mask carries it over the
// spaces to that next position.
template <class Mask>
PENNWICK_INLINE constexpr Mask StartingBreaks(Mask spaces, Mask others, Mask heads, bool afterBreak) {
    const Mask carried = static_cast<Mask>(spaces + ((others << 1) | (afterBreak ? 0 : 1))) & ~spaces;
    return static_cast<Mask>(carried & heads);
}

// What the rules hand on, in text order.
template <class S, class B>
concept LayoutSink = ClassifiedBlock<B> && requires(S& s, const B& b, typename B::Mask m, std::size_t i, char c) {
    // The whole block less the positions in drop, with a line break in front
    // of each position in breakAt (which are all dropped).
    s.Whole(b, m, m);
    // Positions [from, to) of the block less those in drop.
    s.Part(b, i, i, m);
    // A unit the rules decided on after its position was passed: a CR that
    // turned out to be text, or the one space kept between Latin words.
    s.Insert(c);
    s.LineBreak();
};

// What the rules' End needs of a sink: a CR still waiting may turn out to be
// text.
template <class S>
concept EndSink = requires(S& s, char c) { s.Insert(c); };

// A sink behind function pointers, for the walk position by position: that
// walk runs rarely and is the same for every sink and instruction set, so it
// is compiled once for each block type, and a sink's pieces cost an indirect
// call.
template <class B>
struct SlowSink {
    using Mask = typename B::Mask;
    void* sink;
    void (*part)(void* sink, const B& b, std::size_t from, std::size_t to, Mask drop);
    void (*insert)(void* sink, char c);
    void (*lineBreak)(void* sink);

    template <class Sink>
    static SlowSink Of(Sink& s) {
        return {&s,
                [](void* p, const B& b, std::size_t from, std::size_t to, Mask drop) {
                    static_cast<Sink*>(p)->Part(b, from, to, drop);
                },
                [](void* p, char c) { static_cast<Sink*>(p)->Insert(c); },
                [](void* p) { static_cast<Sink*>(p)->LineBreak(); }};
    }
    void Part(const B& b, std::size_t from, std::size_t to, Mask drop) const { part(sink, b, from, to, drop); }
    void Insert(char c) const { insert(sink, c); }
    void LineBreak() const { lineBreak(sink); }
};

// The rules' state between blocks. A CR may be a line break or text, and a
// run of spaces may keep one; neither is known until the next character that
// is not a space, which may be blocks away.
template <bool KeepLatin>
class LayoutRules {
public:
    explicit LayoutRules(LineBreak lineBreak) : lfBreaks_(lineBreak == LineBreak::Lf) {}

    template <ClassifiedBlock B, LayoutSink<B> Sink>
    PENNWICK_INLINE void Block(const B& b, Sink& sink) {
        using Mask = typename B::Mask;
        const Mask valid = LowBits<Mask>(b.size);
        const Mask top = Mask{1} << (b.size - 1);
        // Most blocks are settled from their masks alone: those whose CRs
        // all have their LF right behind (the last may wait for the next
        // block), when nothing waits from before but a CR whose LF opens this
        // block or a space run this block does not continue.
        Mask heads = b.lfs;  // the position that opens each line break
        Mask tails = 0;      // the LF of a CR LF
        Mask lastCr = 0;
        if (!lfBreaks_) {
            heads = b.crs & (b.lfs >> 1);
            lastCr = b.crs & top & ~heads;
            tails = heads << 1;
            if ((b.crs & ~heads & ~lastCr) != 0) return Slow(b, SlowSink<B>::Of(sink));
            if (pendingCr_ && (b.lfs & 1) == 0) return Slow(b, SlowSink<B>::Of(sink));
        }
        if (KeepLatin && spaceRun_ && (b.blanks & 1) != 0) return Slow(b, SlowSink<B>::Of(sink));

        Mask openingBreak = 0;
        if (pendingCr_) {  // its LF opens this block
            tails |= 1;
            if (!afterBreak_) openingBreak = 1;
            afterBreak_ = true;
            pendingCr_ = false;
        }
        Mask keep = 0;
        if constexpr (KeepLatin) {
            if (spaceRun_ && (b.alnums & 1) != 0) {
                sink.Insert(' ');
                afterBreak_ = false;
            }
            spaceRun_ = false;
            // Adding a run's first bit to the blank mask carries it to the
            // position after the run; a run that reaches the end carries out.
            const Mask blanks = b.blanks;
            const Mask starts = blanks & ~(blanks << 1) & ((b.alnums << 1) | (afterAlnum_ ? 1 : 0));
            const Mask sum = static_cast<Mask>(blanks + starts);
            spaceRun_ = b.size < kMaskBits<Mask> ? ((sum >> b.size) & 1) != 0 : sum < blanks;
            keep = static_cast<Mask>(((sum & ~blanks & valid) & b.alnums) >> 1);  // each run's last space
            afterAlnum_ = ((b.alnums >> (b.size - 1)) & 1) != 0;
        }
        const Mask spaces = b.spaces & ~keep;
        const Mask units = valid & ~spaces & ~lastCr;  // all that is kept, line breaks included
        const Mask others = units & ~heads & ~tails;
        sink.Whole(b, static_cast<Mask>(spaces | heads | tails | lastCr),
                   static_cast<Mask>(StartingBreaks(spaces, others, heads, afterBreak_) | openingBreak));
        if (units != 0) {
            const auto last = kMaskBits<Mask> - 1 - static_cast<std::size_t>(std::countl_zero(units));
            afterBreak_ = (((heads | tails) >> last) & 1) != 0;
        }
        pendingCr_ = lastCr != 0;
    }

    // The state between blocks, for a set's own loop over whole blocks
    // (WritesUtf8Blocks), which takes it over and hands it back.
    struct Between {
        bool afterBreak;
        bool pendingCr;
    };
    Between Pause() const { return {afterBreak_, pendingCr_}; }
    void Resume(Between b) {
        afterBreak_ = b.afterBreak;
        pendingCr_ = b.pendingCr;
    }

    // At the end of the text: a CR still waiting is text.
    template <EndSink Sink>
    void End(Sink& sink) {
        if (pendingCr_) sink.Insert('\r');
        pendingCr_ = false;
        spaceRun_ = false;
    }

private:
    // Position by position, for the blocks the masks do not settle.
    template <ClassifiedBlock B>
    PENNWICK_NOINLINE void Slow(const B& b, const SlowSink<B>& sink) {
        using Mask = typename B::Mask;
        Mask drop = 0;
        std::size_t done = 0;  // positions handed on so far
        const auto handOn = [&](std::size_t upTo) {
            if (upTo > done) sink.Part(b, done, upTo, drop);
            done = upTo;
        };
        const auto lineBreak = [&](std::size_t at) {
            handOn(at);
            if (!afterBreak_) sink.LineBreak();
            afterBreak_ = true;
        };
        for (std::size_t i = 0; i < b.size; ++i) {
            const Mask bit = Mask{1} << i;
            const bool space = (b.spaces & bit) != 0;
            if (lfBreaks_) {
                if ((b.lfs & bit) != 0) {
                    drop |= bit;
                    lineBreak(i);
                    spaceRun_ = afterAlnum_ = false;
                    continue;
                }
            } else {
                if (pendingCr_) {
                    if (space) {
                        drop |= bit;
                        continue;
                    }
                    pendingCr_ = false;
                    if ((b.lfs & bit) != 0) {
                        drop |= bit;
                        lineBreak(i);
                        continue;
                    }
                    handOn(i);
                    sink.Insert('\r');
                    afterBreak_ = false;
                }
                if ((b.crs & bit) != 0) {
                    drop |= bit;
                    pendingCr_ = true;
                    spaceRun_ = afterAlnum_ = false;
                    continue;
                }
            }
            if (space) {
                drop |= bit;
                if (KeepLatin && (b.blanks & bit) != 0) {
                    spaceRun_ = spaceRun_ || afterAlnum_;
                } else {
                    spaceRun_ = false;
                }
                afterAlnum_ = false;
                continue;
            }
            const bool alnum = (b.alnums & bit) != 0;
            if (KeepLatin && spaceRun_ && alnum) {
                handOn(i);
                sink.Insert(' ');
            }
            spaceRun_ = false;
            afterBreak_ = false;
            afterAlnum_ = KeepLatin && alnum;
        }
        handOn(b.size);
    }

    bool lfBreaks_;
    bool afterBreak_ = false;  // nothing kept since the last line break
    bool pendingCr_ = false;   // a CR, then only spaces
    bool spaceRun_ = false;    // a run of U+0020 after a letter or digit, not yet over
    bool afterAlnum_ = false;  // the last position was an ASCII letter or digit
};

// The length of the result in UTF-16 code units, and where its first two line
// breaks go.
struct ResultCount {
    std::uint64_t units = 0;   // kept code units, line breaks not counted
    std::uint64_t breaks = 0;  // line breaks after collapsing
    std::uint64_t firstBreakAt = kNone;
    std::uint64_t secondBreakAt = kNone;

    bool HasTwoBreaks() const { return breaks >= 2; }
    // A CR that turned out to be text, at the end (the rules' End needs no
    // more of a sink).
    void Insert(char) { ++units; }
    void Note(std::uint64_t at) {
        if (breaks == 0) firstBreakAt = at;
        else if (breaks == 1) secondBreakAt = at;
        ++breaks;
    }
};

// The sink that counts. B::Units<Isa>(block, mask) counts the code units of
// the positions in mask.
template <KernelSet Isa>
struct Counting {
    ResultCount& count;

    template <ClassifiedBlock B>
    PENNWICK_INLINE void Whole(const B& b, typename B::Mask drop, typename B::Mask breakAt) {
        using Mask = typename B::Mask;
        const Mask kept = LowBits<Mask>(b.size) & ~drop;
        for (; breakAt != 0 && count.breaks < 2; breakAt &= breakAt - 1) {
            const auto at = static_cast<std::size_t>(std::countr_zero(breakAt));
            count.Note(count.units + B::template Units<Isa>(b, kept & LowBits<Mask>(at)));
        }
        count.breaks += Isa::Ones(breakAt);
        count.units += B::template Units<Isa>(b, kept);
    }
    template <ClassifiedBlock B>
    void Part(const B& b, std::size_t from, std::size_t to, typename B::Mask drop) {
        count.units += B::template Units<Isa>(b, Bits<typename B::Mask>(from, to) & ~drop);
    }
    void Insert(char) { ++count.units; }
    void LineBreak() { count.Note(count.units); }
};

// How the result starts, and its length when the whole text was counted.
struct ResultStart {
    bool titlePrefix = false;
    bool dropOpeningBreak = false;
    std::uint64_t length = 0;
};

// The longest indent, in characters: the QQ Zone layout's eight spaces, and
// the most ideographic spaces the options allow.
inline constexpr std::size_t kMostIndent = 8;

// Code units of a line break as written and of the indent behind it.
inline std::uint64_t BreakUnits(LineBreak lineBreak) { return lineBreak == LineBreak::Lf ? 1 : 2; }
inline std::uint64_t IndentUnits(Layout layout, const FormatOptions& options) {
    if (options.indent == Indent::Ideographic) return static_cast<std::uint64_t>(options.ideographicIndent);
    return layout == Layout::QQZone ? 8 : 4;
}

inline ResultStart StartOf(const ResultCount& count, Layout layout, const FormatOptions& options,
                    LineBreak lineBreak) {
    const std::uint64_t indent = IndentUnits(layout, options);
    ResultStart start;
    start.dropOpeningBreak = layout == Layout::Blog && count.firstBreakAt == 0;
    // Where the first line break stands in the indented text.
    std::uint64_t firstLineEnd = count.firstBreakAt;
    if (start.dropOpeningBreak) firstLineEnd = count.secondBreakAt == kNone ? kNone : indent + count.secondBreakAt;
    start.titlePrefix = firstLineEnd == kNone || firstLineEnd < kShortLine;
    start.length = count.units + count.breaks * (BreakUnits(lineBreak) + indent) -
                   (start.dropOpeningBreak ? BreakUnits(lineBreak) : 0) + (start.titlePrefix ? kTitlePrefix : 0);
    return start;
}

// What the writer needs for a result that starts as start says, from an
// input of inputUnits positions, with the default engine.
inline FormatPlan PlanOf(Layout layout, const FormatOptions& options, const ResultStart& start,
                         std::uint64_t inputUnits) {
    FormatPlan plan;
    plan.layout = layout;
    plan.options = options;
    plan.titlePrefix = start.titlePrefix;
    plan.dropOpeningBreak = start.dropOpeningBreak;
    plan.inputUnits = inputUnits;
    return plan;
}

// The most code units one code unit (or UTF-8 byte) of text can become: a
// line break and the longest indent, over the line break's own length.
inline std::uint64_t MostGrowth(LineBreak lineBreak) {
    return (BreakUnits(lineBreak) + kMostIndent) / BreakUnits(lineBreak);
}

inline bool MayPassLimit(std::uint64_t textUnits, std::uint64_t maxLength, LineBreak lineBreak) {
    return maxLength < kTitlePrefix || (maxLength - kTitlePrefix) / MostGrowth(lineBreak) < textUnits;
}

// The options, once checked: std::invalid_argument for options out of range.
const FormatOptions& Checked(const FormatOptions& options);
// A plan handed to the writer of `unit`, checked: std::invalid_argument for
// a plan of the other unit or of options out of range.
const FormatPlan& CheckedFor(const FormatPlan& plan, PlanUnit unit);

}  // namespace pennwick::detail
