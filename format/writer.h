// The writer of the layout, once for both encodings: what the rules keep and
// the line breaks they place, gathered in a buffer that stays in the cache and
// handed on a few thousand units at a time.
#pragma once

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <memory>

#include "blocks.h"
#include "layout.h"

namespace pennwick::detail {

// Where a writer's output goes: its buffer when full, and stretches of the
// text that go out as they stand, in pieces of at most the buffer's size.
template <class Unit>
struct WriterOutput {
    void* context;
    void (*take)(void* context, const Unit* units, std::size_t n);
};

// The writer's state between calls, in code units of the encoding (Unit:
// char16_t, or unsigned char for UTF-8). What needs an instruction set is in
// WriterOps.
template <class Unit>
class WriterState {
public:
    // A line break and the longest indent, copied whole; an ideographic space
    // is three bytes of UTF-8.
    static constexpr std::size_t kBreakText = 32;
    static_assert(2 + kMostIndent * (sizeof(Unit) == 1 ? 3 : 1) <= kBreakText - 2);

    // The smallest buffer taken: more than one call's output.
    static constexpr std::size_t kLeastBuffer = 4096;

    WriterState(const FormatPlan& plan, WriterOutput<Unit> output, std::size_t bufferUnits)
        : output_(output), bufferUnits_(std::max(bufferUnits, kLeastBuffer)),
          buffer_(new Unit[bufferUnits_ + kMostPerCall]), out_(buffer_.get()),
          dropNextBreak_(plan.dropOpeningBreak) {
        if (plan.options.lineBreak == LineBreak::CrLf) breakText_[breakUnits_++] = '\r';
        breakText_[breakUnits_++] = '\n';
        // At most the longest indent (the options were checked before).
        const auto indent = static_cast<std::size_t>(std::min<std::uint64_t>(IndentUnits(plan.layout, plan.options), kMostIndent));
        for (std::size_t i = 0; i < indent; ++i) {
            if (plan.options.indent == Indent::Spaces) {
                breakText_[breakUnits_ + indentUnits_++] = ' ';
            } else if constexpr (sizeof(Unit) == 2) {
                breakText_[breakUnits_ + indentUnits_++] = u'\u3000';
            } else {
                for (const unsigned char c : {0xE3, 0x80, 0x80}) breakText_[breakUnits_ + indentUnits_++] = c;
            }
        }
        // A UTF-8 result opens with the input's byte-order mark.
        if constexpr (sizeof(Unit) == 1) {
            if (plan.byteOrderMark) out_ = std::copy(std::begin(kByteOrderMark), std::end(kByteOrderMark), out_);
        }
        if (plan.titlePrefix) out_ = std::fill_n(out_, kTitlePrefix, Unit{' '});
    }
    WriterState(const WriterState&) = delete;
    WriterState& operator=(const WriterState&) = delete;

    // Before anything is written: the plain stretch held back goes first,
    // and the buffer is handed on if it may not hold another call's output.
    void MakeRoom() {
        if (plainLength_ != 0) {
            Drain();
            for (std::size_t at = 0; at < plainLength_; at += bufferUnits_) {
                output_.take(output_.context, plain_ + at, std::min(bufferUnits_, plainLength_ - at));
            }
            plainLength_ = 0;
        } else if (static_cast<std::size_t>(out_ - buffer_.get()) > bufferUnits_ - kMostPerCall) {
            Drain();
        }
    }
    // A unit the rules decided on after its position was passed.
    void Insert(char c) {
        MakeRoom();
        *out_++ = static_cast<Unit>(c);
    }
    void LineBreak() {
        MakeRoom();
        WriteBreak();
    }
    // At the end: all that is held goes out.
    void Flush() {
        MakeRoom();
        Drain();
    }

    // For a set's own loop over whole blocks (WritesUtf8Blocks), once
    // MakeRoom has been called: where the next unit goes, the last place a
    // block may begin, and the indent behind each line break.
    Unit* Out() const { return out_; }
    const Unit* Limit() const { return buffer_.get() + bufferUnits_ - kMostPerCall; }
    void MoveTo(Unit* out) { out_ = out; }
    const Unit* IndentText() const { return breakText_ + breakUnits_; }
    std::size_t IndentLength() const { return indentUnits_; }
    // The blog layout's opening line break, which leaves only its indent,
    // is still to come.
    bool DropsNextBreak() const { return dropNextBreak_; }

private:
    template <class B, class Isa>
    friend struct WriterOps;

    // What one call may write: the widest block's units and a line break in
    // front of each, past the end of which a block or a line break is stored
    // whole.
    static constexpr std::size_t kMostPerCall = Utf8Block::kWidth * (1 + kBreakText + 1);
    static_assert(kMostPerCall < kLeastBuffer);
    // The widest block.
    static constexpr std::size_t kMostWidth = Utf8Block::kWidth;

    void Drain() {
        if (out_ != buffer_.get()) output_.take(output_.context, buffer_.get(), static_cast<std::size_t>(out_ - buffer_.get()));
        out_ = buffer_.get();
    }
    // The line break and its indent, stored whole; the blog layout's opening
    // break leaves the indent alone.
    PENNWICK_INLINE void WriteBreak() {
        if (dropNextBreak_) {
            dropNextBreak_ = false;
            std::memcpy(out_, breakText_ + breakUnits_, (kBreakText - 2) * sizeof(Unit));
            out_ += indentUnits_;
            return;
        }
        std::memcpy(out_, breakText_, sizeof breakText_);
        out_ += breakUnits_ + indentUnits_;
    }

    WriterOutput<Unit> output_;
    std::size_t bufferUnits_;
    // Not cleared first: only the part a result reaches is touched.
    std::unique_ptr<Unit[]> buffer_;
    Unit* out_;
    // Whole blocks with nothing to drop and no break, not yet copied: long
    // stretches of plain text go out as they stand.
    const Unit* plain_ = nullptr;
    std::size_t plainLength_ = 0;
    bool dropNextBreak_;
    std::size_t breakUnits_ = 0;
    std::size_t indentUnits_ = 0;
    Unit breakText_[kBreakText] = {};
    // A block's kept units, compressed once when it holds line breaks, with
    // room to read a block's width from any of them.
    Unit kept_[2 * kMostWidth] = {};
};

// The sink the rules write through: a writer's state with the kernels of Isa.
template <class B, class Isa>
struct WriterOps {
    using Mask = typename B::Mask;
    WriterState<typename B::Unit>& s;

    PENNWICK_INLINE void Whole(const B& b, Mask drop, Mask breakAt) {
        if constexpr (!CompressesBlocks<Isa> || B::kPlainStretches) {
            if ((drop | breakAt) == 0) {
                if (s.plainLength_ != 0 && s.plain_ + s.plainLength_ != b.data) s.MakeRoom();
                if (s.plainLength_ == 0) s.plain_ = b.data;
                s.plainLength_ += b.size;
                return;
            }
        }
        s.MakeRoom();
        if (breakAt == 0) return Compress(b, drop);
        if (b.size == B::kWidth && !s.dropNextBreak_) return Stretches(b, drop, breakAt);
        // The last, shorter block, or the one that holds the blog layout's
        // opening break: each stretch between breaks is the block with the
        // units outside the stretch dropped too.
        Mask before = 0;  // units already written
        for (; breakAt != 0; breakAt &= breakAt - 1) {
            const auto upTo = LowBits<Mask>(static_cast<std::size_t>(std::countr_zero(breakAt)));
            Compress(b, drop | before | static_cast<Mask>(~upTo));
            s.WriteBreak();
            before = upTo;
        }
        Compress(b, drop | before);
    }
    // A whole block with line breaks: its kept units compressed once, then
    // the stretch before each break copied from there a block's width at a
    // time and the break stored whole after it, each store past the one
    // before, and the stretch after the last break.
    PENNWICK_INLINE void Stretches(const B& b, Mask drop, Mask breakAt) {
        using Unit = typename B::Unit;
        static_assert(B::kWidth <= WriterState<Unit>::kMostWidth);
        Unit* const kept = s.kept_;
        const auto total = static_cast<std::size_t>(B::template Compress<Isa>(kept, b.data, drop) - kept);
        const std::size_t breakLength = s.breakUnits_ + s.indentUnits_;
        Unit* out = s.out_;
        std::size_t from = 0;
        do {
            // The units kept below the break (the breaks above it are dropped).
            const std::size_t to = Isa::Ones(static_cast<Mask>(~drop & (breakAt - 1)));
            std::memcpy(out, kept + from, B::kWidth * sizeof(Unit));
            out += to - from;
            std::memcpy(out, s.breakText_, sizeof s.breakText_);
            out += breakLength;
            from = to;
            breakAt &= breakAt - 1;
        } while (breakAt != 0);
        std::memcpy(out, kept + from, B::kWidth * sizeof(Unit));
        s.out_ = out + (total - from);
    }
    void Part(const B& b, std::size_t from, std::size_t to, Mask drop) {
        s.MakeRoom();
        Compress(b, drop | static_cast<Mask>(~Bits<Mask>(from, to)));
    }
    void Insert(char c) { s.Insert(c); }
    void LineBreak() { s.LineBreak(); }

    // A whole block at once; the last, shorter block of a text unit by unit.
    PENNWICK_INLINE void Compress(const B& b, Mask drop) {
        if (b.size == B::kWidth) {
            s.out_ = B::template Compress<Isa>(s.out_, b.data, drop);
            return;
        }
        for (std::size_t at = 0; at < b.size; at += 8) {
            const std::size_t count = std::min<std::size_t>(8, b.size - at);
            s.out_ = CompressScalar(s.out_, b.data + at, count, static_cast<unsigned>((drop >> at) & 0xFF));
        }
    }
};

}  // namespace pennwick::detail
