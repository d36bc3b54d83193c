// The UTF-16 front end: a text in memory, counted as far as the layout's start
// needs (all of it when the result might pass the length limit), then written
// in one pass. Compiled once per instruction set, Isa supplying the kernels.
#pragma once

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "blocks.h"
#include "layout.h"
#include "platform.h"

namespace pennwick::detail {

// Hands the text's blocks to the rules until stop() says enough; true when
// the whole text was walked.
template <class Isa, bool KeepLatin, class Sink, class Stop>
PENNWICK_INLINE bool WalkUtf16(std::u16string_view text, LayoutRules<KeepLatin>& rules, Sink& sink, Stop stop) {
    const char16_t* const s = text.data();
    for (std::size_t at = 0; at < text.size(); at += Utf16Block::kWidth) {
        if (stop()) return false;
        const std::size_t size = std::min(Utf16Block::kWidth, text.size() - at);
        const Utf16Raw raw = size == Utf16Block::kWidth ? Isa::Raw16(s + at) : ScalarRaw(s + at, size);
        rules.Block(MakeBlock(s + at, size, raw), sink);
    }
    rules.End(sink);
    return true;
}

// Writes the layout into a small buffer that stays in the cache and appends
// it to the result a few thousand units at a time, so that the result's
// memory is written once, in order, and never filled first.
template <class Isa>
class Utf16Writer {
public:
    Utf16Writer(std::u16string& result, std::u16string_view text, Layout layout, const FormatOptions& options,
                bool dropOpeningBreak)
        : result_(result), textEnd_(text.data() + text.size()), dropNextBreak_(dropOpeningBreak) {
        breakUnits_ = static_cast<std::size_t>(BreakUnits(options.lineBreak));
        indent_ = static_cast<std::size_t>(IndentUnits(layout, options));
        std::size_t at = 0;
        if (options.lineBreak == LineBreak::CrLf) breakText_[at++] = u'\r';
        breakText_[at++] = u'\n';
        std::fill_n(breakText_ + at, indent_, options.indent == Indent::Ideographic ? u'\u3000' : u' ');
    }

    PENNWICK_INLINE void Whole(const Utf16Block& b, std::uint32_t drop, std::uint32_t breakAt) {
        if ((drop | breakAt) == 0) {
            if (plainLength_ == 0) plain_ = b.data;
            plainLength_ += b.size;
            return;
        }
        MakeRoom();
        // Each stretch between breaks is the whole block with the units
        // outside the stretch dropped too, so that it is compressed in whole
        // groups of eight whatever its length.
        std::uint32_t before = 0;  // units already written
        for (; breakAt != 0; breakAt &= breakAt - 1) {
            const auto upTo = LowBits<std::uint32_t>(static_cast<std::size_t>(std::countr_zero(breakAt)));
            Compress(b.data, b.size, drop | before | ~upTo);
            WriteBreak();
            before = upTo;
        }
        Compress(b.data, b.size, drop | before);
    }
    void Part(const Utf16Block& b, std::size_t from, std::size_t to, std::uint32_t drop) {
        MakeRoom();
        Compress(b.data + from, to - from, drop >> from);
    }
    void Insert(char c) {
        MakeRoom();
        *out_++ = static_cast<char16_t>(c);
    }
    void LineBreak() {
        MakeRoom();
        WriteBreak();
    }
    void Flush() {
        MakeRoom();
        Drain();
    }

private:
    // One call writes at most a block's units and 33 line breaks, and a
    // compressed block or a line break is stored whole, a little past its
    // end.
    static constexpr std::size_t kBuffer = 4096;
    static constexpr std::size_t kMostPerCall = Utf16Block::kWidth + 33 * 16 + Utf16Block::kWidth;

    // Before anything is written: the plain stretch held back goes first,
    // and the buffer is emptied if it may not hold another call's output.
    void MakeRoom() {
        if (plainLength_ != 0) {
            Drain();
            Append(plain_, plainLength_);
            plainLength_ = 0;
        } else if (out_ - buffer_ >= static_cast<std::ptrdiff_t>(kBuffer)) {
            Drain();
        }
    }
    void Drain() {
        Append(buffer_, static_cast<std::size_t>(out_ - buffer_));
        out_ = buffer_;
    }
    void Append(const char16_t* p, std::size_t n) {
        if (result_.capacity() - result_.size() < n) Grow(n);
        result_.append(p, n);
    }
    // Twice the room, and on fresh memory asked for in large pages as the
    // first room was.
    void Grow(std::size_t n) {
        const std::size_t most = result_.max_size();
        if (n > most - result_.size()) throw std::bad_alloc();
        const std::size_t twice = result_.capacity() > most / 2 ? most : 2 * result_.capacity();
        std::u16string larger;
        larger.reserve(std::max(twice, result_.size() + n));
        AdviseLargePages(larger.data(), larger.capacity() * sizeof(char16_t));
        larger.append(result_);
        result_.swap(larger);
    }
    // Eight units at a time, also for the last few of a piece: the units
    // past its end are read (when the text goes on) and dropped.
    PENNWICK_INLINE void Compress(const char16_t* p, std::size_t n, std::uint32_t drop) {
        if constexpr (CompressesBlocks<Isa>) {
            if (n == Utf16Block::kWidth) {
                out_ = Isa::CompressBlock16(out_, p, drop);
                return;
            }
        }
        if (n == Utf16Block::kWidth) {  // a whole block: four groups, all inside the text
            out_ = Isa::Compress16(out_, p, drop & 0xFF);
            out_ = Isa::Compress16(out_, p + 8, (drop >> 8) & 0xFF);
            out_ = Isa::Compress16(out_, p + 16, (drop >> 16) & 0xFF);
            out_ = Isa::Compress16(out_, p + 24, drop >> 24);
            return;
        }
        for (std::size_t at = 0; at < n; at += 8) {
            const std::size_t count = std::min<std::size_t>(8, n - at);
            const std::uint32_t bits = ((drop >> at) | ~LowBits<std::uint32_t>(count)) & 0xFF;
            out_ = textEnd_ - (p + at) >= 8 ? Isa::Compress16(out_, p + at, bits)
                                            : CompressScalar(out_, p + at, count, bits);
        }
    }
    // The line break and its indent, stored whole.
    PENNWICK_INLINE void WriteBreak() {
        if (dropNextBreak_) {
            dropNextBreak_ = false;
            std::memcpy(out_, breakText_ + breakUnits_, 8 * sizeof(char16_t));
            out_ += indent_;
            return;
        }
        std::memcpy(out_, breakText_, sizeof breakText_);
        out_ += breakUnits_ + indent_;
    }

    std::u16string& result_;
    const char16_t* textEnd_;
    bool dropNextBreak_;
    std::size_t breakUnits_;
    std::size_t indent_;
    char16_t breakText_[16] = {};
    char16_t buffer_[kBuffer + kMostPerCall];
    char16_t* out_ = buffer_;
    // Whole blocks with nothing to drop and no break, not yet copied: long
    // stretches of plain text go out in one copy.
    const char16_t* plain_ = nullptr;
    std::size_t plainLength_ = 0;
};

template <class Isa, bool KeepLatin>
PENNWICK_INLINE std::u16string FormatUtf16With(std::u16string_view text, Layout layout, const FormatOptions& options,
                               std::uint64_t maxLength) {
    // What decides the layout's start is the text up to its second line
    // break. When even the longest possible result is within the limit, that
    // is all that is read before writing; otherwise the whole text is
    // counted first, so that a result too long is refused before any of it
    // is written.
    const bool countAll = MayPassLimit(text.size(), maxLength, options.lineBreak);
    ResultCount count;
    Counting<Isa> counting{count};
    LayoutRules<KeepLatin> survey(options.lineBreak);
    const bool counted =
        WalkUtf16<Isa>(text, survey, counting, [&] { return !countAll && count.HasTwoBreaks(); });
    const ResultStart start = StartOf(count, layout, options, options.lineBreak);

    // The exact length when the whole text was counted; otherwise room for
    // an article's usual growth, more being added as it is needed.
    std::uint64_t room = text.size() + text.size() / 8 + kTitlePrefix;
    if (counted) {
        room = start.length;
        if (room > maxLength) throw TextTooLongError();
    }
    // A 32-bit process cannot hold every text the limit allows: that is a
    // shortage of memory, not a text too long.
    if (room > std::u16string().max_size()) throw std::bad_alloc();

    std::u16string result;
    result.reserve(static_cast<std::size_t>(room));
    AdviseLargePages(result.data(), result.capacity() * sizeof(char16_t));
    if (start.titlePrefix) result.append(kTitlePrefix, u' ');
    Utf16Writer<Isa> writer(result, text, layout, options, start.dropOpeningBreak);
    LayoutRules<KeepLatin> rules(options.lineBreak);
    WalkUtf16<Isa>(text, rules, writer, [] { return false; });
    writer.Flush();
    // A text that shrinks a lot (one of mostly spaces, say) should not keep
    // the room it was given.
    if (result.capacity() / 2 > result.size()) result.shrink_to_fit();
    return result;
}

template <class Isa>
PENNWICK_INLINE std::u16string FormatUtf16(std::u16string_view text, Layout layout, const FormatOptions& options,
                           std::uint64_t maxLength) {
    return options.keepLatinSpaces ? FormatUtf16With<Isa, true>(text, layout, options, maxLength)
                                   : FormatUtf16With<Isa, false>(text, layout, options, maxLength);
}

}  // namespace pennwick::detail
