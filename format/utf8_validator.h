// Validation of UTF-8 as it streams past in blocks, with the offset of the
// first sequence that is not valid.
#pragma once

#include <bit>
#include <cstring>

#include "blocks.h"
#include "layout.h"
#include "sets/kernel_set.h"

namespace pennwick::detail {

// Checks UTF-8 byte by byte, past the ASCII stretches a block's high mask
// shows. An instruction set that checks a whole block at once with the bytes
// before it (ChecksUtf8AcrossBlocks) does so for every block of 64 bytes,
// keeping the last 16 bytes for the next; the bytes are walked only to find
// an error's offset and past the end. One that checks a block on its own
// (ChecksUtf8BlockAlone) walks the bytes of a sequence begun in the block
// before, and picks up the one left open at the block's end. A sequence that
// goes wrong is invalid at its first byte.
class Utf8Validator {
public:
    template <KernelSet Isa>
    PENNWICK_INLINE void Block(const unsigned char* p, std::size_t n, std::uint64_t high, std::uint64_t offset) {
        if constexpr (ChecksUtf8AcrossBlocks<Isa>) {
            if (carried_) {
                if (n == 64) {
                    // An ASCII block after a whole sequence changes nothing
                    // the next block's check needs.
                    if (high == 0 && !open_) return;
                    if (Isa::Utf8Invalid(p, tail_)) Refuse(p, tail_, offset);
                    KeepTail(p + n, offset + n);
                    return;
                }
                TakeUpTail(offset);
            }
        }
        if (need_ == 0 && high == 0) return;
        if constexpr (ChecksUtf8BlockAlone<Isa>) {
            if (n == 64) {
                std::size_t k = 0;
                for (; need_ != 0 && k < n; ++k) Continuation(p[k]);
                if ((high & ~LowBits<std::uint64_t>(k)) == 0) return;
                if ((Isa::Utf8Errors(p) & ~LowBits<std::uint64_t>(k)) != 0) return Walk(p, n, k, high, offset);
                // Valid up to the end: what is left open begins at the last
                // lead byte among the last three.
                for (std::size_t back = 1; back <= 3; ++back) {
                    const unsigned char c = p[n - back];
                    if (c < 0x80) return;
                    if (c >= 0xC0) return Walk(p, n, n - back, high, offset);
                }
                return;
            }
        }
        Walk(p, n, 0, high, offset);
    }
    void End() {
        if (carried_) TakeUpTail(tailEnd_);
        if (need_ != 0) throw InvalidUtf8Error(start_);
    }

    // For a set that checks across blocks, while no block has been walked:
    // the 16 bytes before the next block, for its check.
    bool Carried() const { return carried_; }
    const unsigned char* Tail() const { return tail_; }
    // The bytes before end have been checked (as far as a sequence left
    // open at end): the next block goes on from them.
    void KeepTail(const unsigned char* end, std::uint64_t offset) {
        std::memmove(tail_, end - sizeof tail_, sizeof tail_);
        open_ = end[-1] >= 0xC0 || end[-2] >= 0xE0 || end[-3] >= 0xF0;
        tailEnd_ = offset;
    }
    // The block of 64 at p went wrong, the 16 bytes before it being valid
    // so far: walked byte by byte to the error, which is thrown.
    void Refuse(const unsigned char* p, const unsigned char* before, std::uint64_t offset) {
        KeepTail(before + sizeof tail_, offset);
        TakeUpTail(offset);
        Walk(p, Utf8Block::kWidth, 0, ~std::uint64_t{0}, offset);
    }

private:
    // From the checks of whole blocks to walking bytes: the sequence left
    // open in the last 16 bytes (valid so far) is taken up from its lead.
    void TakeUpTail(std::uint64_t offset) {
        carried_ = false;
        if (!open_) return;
        constexpr std::size_t n = sizeof tail_;
        for (std::size_t back = 1; back <= 3; ++back) {
            if (tail_[n - back] >= 0xC0) return Walk(tail_, n, n - back, ~std::uint64_t{0}, offset - n);
        }
    }

    void Walk(const unsigned char* p, std::size_t n, std::size_t i, std::uint64_t high, std::uint64_t offset) {
        for (; i < n; ++i) {
            const unsigned char c = p[i];
            if (need_ != 0) {
                Continuation(c);
                continue;
            }
            if (c < 0x80) {
                const std::uint64_t rest = high & ~LowBits<std::uint64_t>(i + 1);
                if (rest == 0) return;
                i = static_cast<std::size_t>(std::countr_zero(rest)) - 1;
                continue;
            }
            start_ = offset + i;
            Lead(c);
        }
    }
    void Continuation(unsigned char c) {
        if (c < low_ || c > high_) throw InvalidUtf8Error(start_);
        --need_;
        low_ = 0x80;
        high_ = 0xBF;
    }
    // The continuation bytes a lead asks for, and the range of the first.
    void Lead(unsigned char c) {
        low_ = 0x80;
        high_ = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            need_ = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need_ = 2;
            if (c == 0xE0) low_ = 0xA0;  // no overlong forms
            if (c == 0xED) high_ = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            need_ = 3;
            if (c == 0xF0) low_ = 0x90;
            if (c == 0xF4) high_ = 0x8F;  // nothing past U+10FFFF
        } else {
            throw InvalidUtf8Error(start_);
        }
    }

    unsigned need_ = 0;
    unsigned char low_ = 0x80;
    unsigned char high_ = 0xBF;
    std::uint64_t start_ = 0;
    // Checking whole blocks: the 16 bytes before the next one (none at
    // first, read as ASCII), whether they end in an open sequence, and the
    // offset after them.
    bool carried_ = true;
    bool open_ = false;
    unsigned char tail_[16] = {};
    std::uint64_t tailEnd_ = 0;
};

}  // namespace pennwick::detail
