// The UTF-8 front end: the survey and the writer as state that lives between
// calls, fed chunks of any size and cut into 64-byte blocks. Compiled once per
// instruction set, Isa supplying the kernels.
#pragma once

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "blocks.h"
#include "layout.h"

namespace pennwick::detail {

// A set that checks a whole block of 64 bytes given the 16 before it, so
// that a sequence crossing the blocks' edge is checked with the rest.
template <class Isa>
concept ChecksUtf8AcrossBlocks = requires(const unsigned char* p) {
    { Isa::Utf8Invalid(p, p) } -> std::convertible_to<bool>;
};

// Checks UTF-8 byte by byte, past the ASCII stretches a block's high mask
// shows. An instruction set that checks a whole block at once with the bytes
// before it (ChecksUtf8AcrossBlocks) does so for every block of 64 bytes,
// keeping the last 16 bytes for the next; the bytes are walked only to find
// an error's offset and past the end. One that checks a block on its own
// (Isa::kChecksUtf8) walks the bytes of a sequence begun in the block
// before, and picks up the one left open at the block's end. A sequence that
// goes wrong is invalid at its first byte.
class Utf8Validator {
public:
    template <class Isa>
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
        if constexpr (Isa::kChecksUtf8) {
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

// Cuts chunks into 64-byte blocks, each handed on with the two bytes after it
// (which a space of several bytes may need), so a block waits until they come.
// Whole blocks one after another in a chunk are handed on at once (a size
// that is a multiple of 64); the last block of the input may be shorter.
// The few bytes a chunk leaves over wait in a small staging area; before it
// is written over, release() lets go of the blocks handed on from it.
class BlockCutter {
public:
    static constexpr std::size_t kBlock = 64;
    static constexpr std::size_t kLook = 2;

    template <class OnBlock, class Release>
    void Feed(const unsigned char* p, std::size_t n, OnBlock onBlock, Release release) {
        while (held_ != 0 && n != 0) {
            const std::size_t taken = std::min(n, sizeof staging_ - kLook - held_);
            std::memcpy(staging_ + held_, p, taken);
            held_ += taken;
            p += taken;
            n -= taken;
            std::size_t at = 0;
            for (; held_ - at >= kBlock + kLook; at += kBlock) Hand(staging_ + at, kBlock, onBlock);
            const std::size_t left = held_ - at;
            if (left <= taken) {  // the rest came from this chunk: take it from there
                p -= left;
                n += left;
                held_ = 0;
            } else {
                release();
                std::memmove(staging_, staging_ + at, left);
                held_ = left;
            }
        }
        if (n >= kBlock + kLook) {
            const std::size_t run = (n - kLook) / kBlock * kBlock;
            Hand(p, run, onBlock);
            p += run;
            n -= run;
        }
        release();
        if (n != 0) {
            std::memcpy(staging_ + held_, p, n);
            held_ += n;
        }
    }
    // The bytes still held, with zeros after them.
    template <class OnBlock>
    void End(OnBlock onBlock) {
        std::memset(staging_ + held_, 0, kLook);
        for (std::size_t at = 0; at < held_; at += kBlock) {
            Hand(staging_ + at, std::min(kBlock, held_ - at), onBlock);
        }
        held_ = 0;
    }
    std::uint64_t Offset() const { return offset_; }

private:
    template <class OnBlock>
    void Hand(const unsigned char* p, std::size_t n, OnBlock& onBlock) {
        onBlock(p, n, offset_);
        offset_ += n;
    }

    unsigned char staging_[2 * kBlock + kLook];
    std::size_t held_ = 0;
    std::uint64_t offset_ = 0;
};

inline constexpr unsigned char kByteOrderMark[3] = {0xEF, 0xBB, 0xBF};

inline bool StartsWithByteOrderMark(const unsigned char* p, std::size_t n) {
    return n >= 3 && std::memcmp(p, kByteOrderMark, 3) == 0;
}

// The mark is not text: the rules pass over it as over a space.
PENNWICK_INLINE void PassOverByteOrderMark(Utf8Block& b) {
    b.spaces |= 7;
    b.blanks &= ~std::uint64_t{7};
}

template <class Isa>
PENNWICK_INLINE Utf8Block Classify(const unsigned char* p, std::size_t n, std::uint64_t& spill) {
    const Utf8Raw raw = n == Utf8Block::kWidth ? Isa::Raw8(p) : ScalarRaw(p, n);
    return MakeBlock(p, n, raw, p + n, spill);
}

// The rules for both values of keepLatinSpaces, one of them used.
struct EitherRules {
    explicit EitherRules(LineBreak lineBreak) : plain(lineBreak), latin(lineBreak) {}
    LayoutRules<false> plain;
    LayoutRules<true> latin;

    template <class Sink>
    PENNWICK_INLINE void Block(bool keepLatin, const Utf8Block& b, Sink& sink) {
        if (keepLatin) latin.Block(b, sink);
        else plain.Block(b, sink);
    }
    template <class Sink>
    void End(bool keepLatin, Sink& sink) {
        if (keepLatin) latin.End(sink);
        else plain.End(sink);
    }
};

struct Utf8SurveyState {
    Layout layout;
    FormatOptions options;
    bool countLength;
    Engine engine;

    Utf8Validator validator;
    BlockCutter cutter;
    std::uint64_t spill = 0;
    // The layout's start for both line-break modes at once, so that the mode
    // may be chosen from what the survey finds.
    EitherRules rules[2] = {EitherRules(LineBreak::CrLf), EitherRules(LineBreak::Lf)};
    ResultCount count[2];
    bool walking[2] = {true, true};
    bool byteOrderMark = false, cr = false, crLf = false, lf = false, nul = false;
    bool ended = false;
};

// The survey's masks once it knows how the result starts: from the set
// where it finds them alone, else from all of a block's masks.
template <class Isa>
PENNWICK_INLINE Utf8Breaks FindBreaks(const unsigned char* p, std::size_t n) {
    if constexpr (requires { Isa::Breaks8(p); }) {
        if (n == Utf8Block::kWidth) return Isa::Breaks8(p);
    }
    const Utf8Raw r = n == Utf8Block::kWidth ? Isa::Raw8(p) : ScalarRaw(p, n);
    return {r.cr, r.lf, r.nul, r.high};
}

// Once neither mode counts any further: validation, and the line breaks and
// NULs the text holds.
template <class Isa>
PENNWICK_INLINE void SurveyRest(Utf8SurveyState& s, const unsigned char* p, std::size_t n, std::uint64_t offset) {
    if constexpr (ChecksUtf8AcrossBlocks<Isa> && requires { Isa::Breaks8(p); }) {
        // Whole blocks one after another: each checked with the 16 bytes
        // before it where they lie, the masks gathered for the run.
        if (n >= Utf8Block::kWidth && s.validator.Carried()) {
            const std::size_t whole = n / Utf8Block::kWidth * Utf8Block::kWidth;
            std::uint64_t cr = 0, lf = 0, nul = 0, crLf = 0;
            const unsigned char* before = s.validator.Tail();
            for (std::size_t at = 0; at < whole; at += Utf8Block::kWidth) {
                const unsigned char* block = p + at;
                const Utf8Breaks b = Isa::Breaks8(block);
                if (Isa::Utf8Invalid(block, before)) s.validator.Refuse(block, before, offset + at);
                cr |= b.cr;
                lf |= b.lf;
                nul |= b.nul;
                crLf |= b.cr & ((b.lf >> 1) | (std::uint64_t{block[Utf8Block::kWidth] == '\n'} << 63));
                before = block + Utf8Block::kWidth - 16;
            }
            s.validator.KeepTail(p + whole, offset + whole);
            s.cr = s.cr || cr != 0;
            s.lf = s.lf || lf != 0;
            s.nul = s.nul || nul != 0;
            s.crLf = s.crLf || crLf != 0;
            if (whole == n) return;
            p += whole;
            n -= whole;
            offset += whole;
        }
    }
    for (std::size_t at = 0; at < n; at += Utf8Block::kWidth) {
        const unsigned char* block = p + at;
        const std::size_t size = std::min(Utf8Block::kWidth, n - at);
        const Utf8Breaks b = FindBreaks<Isa>(block, size);
        s.validator.Block<Isa>(block, size, b.high, offset + at);
        s.cr = s.cr || b.cr != 0;
        s.lf = s.lf || b.lf != 0;
        s.nul = s.nul || b.nul != 0;
        const std::uint64_t lfAfter = (b.lf >> 1) | (block[size] == '\n' ? std::uint64_t{1} << (size - 1) : 0);
        s.crLf = s.crLf || (b.cr & lfAfter) != 0;
    }
}

template <class Isa>
PENNWICK_INLINE void SurveyBlock(Utf8SurveyState& s, const unsigned char* p, std::size_t n, std::uint64_t offset) {
    Utf8Block b = Classify<Isa>(p, n, s.spill);
    s.validator.Block<Isa>(p, n, b.high, offset);
    if (offset == 0 && StartsWithByteOrderMark(p, n)) {
        s.byteOrderMark = true;
        PassOverByteOrderMark(b);
    }
    s.cr = s.cr || b.crs != 0;
    s.lf = s.lf || b.lfs != 0;
    s.nul = s.nul || b.nuls != 0;
    s.crLf = s.crLf || (b.crs & ((b.lfs >> 1) | (p[n] == '\n' ? std::uint64_t{1} << (n - 1) : 0))) != 0;
    for (int mode = 0; mode < 2; ++mode) {
        if (!s.walking[mode]) continue;
        Counting<Isa> counting{s.count[mode]};
        s.rules[mode].Block(s.options.keepLatinSpaces, b, counting);
        s.walking[mode] = s.countLength || !s.count[mode].HasTwoBreaks();
    }
}

// What the cutter hands on: block by block while a mode still counts, the
// rest at once.
template <class Isa>
PENNWICK_INLINE void SurveyBlocks(Utf8SurveyState& s, const unsigned char* p, std::size_t n, std::uint64_t offset) {
    std::size_t at = 0;
    for (; at < n && (s.walking[0] || s.walking[1]); at += Utf8Block::kWidth) {
        SurveyBlock<Isa>(s, p + at, std::min(Utf8Block::kWidth, n - at), offset + at);
    }
    if (at < n) SurveyRest<Isa>(s, p + at, n - at, offset + at);
}

// At the end of the input, once the cutter has handed on its last blocks.
inline void SurveyEnd(Utf8SurveyState& s) {
    s.validator.End();
    for (int mode = 0; mode < 2; ++mode) {
        if (s.walking[mode]) s.rules[mode].End(s.options.keepLatinSpaces, s.count[mode]);
    }
    s.ended = true;
}

// The writer's output: a buffer handed on when it fills, and whole blocks
// with nothing to change handed on as they stand.
struct Utf8WriterState {
    Utf8WriterState(const Utf8Plan& p, std::function<void(std::string_view)> out, std::size_t bufferBytes)
        : plan(p), output(std::move(out)), rules(p.options.lineBreak), bufferBytes(bufferBytes),
          dropNextBreak(p.dropOpeningBreak) {}

    Utf8Plan plan;
    std::function<void(std::string_view)> output;
    BlockCutter cutter;
    std::uint64_t spill = 0;
    EitherRules rules;
    std::size_t bufferBytes;
    bool dropNextBreak;
    std::vector<unsigned char> buffer;
    unsigned char* out = nullptr;
    const unsigned char* plain = nullptr;
    std::size_t plainLength = 0;
    unsigned char breakText[32] = {};
    std::size_t breakBytes = 0;
    std::size_t indentBytes = 0;
    bool ended = false;

    // One call writes at most a block's bytes and 33 line breaks, and a
    // compressed block or a line break is stored whole, a little past its
    // end.
    static constexpr std::size_t kMostPerCall = 64 + 33 * sizeof breakText + 64;

    void Start() {
        buffer.resize(bufferBytes + kMostPerCall);
        out = buffer.data();
        if (plan.options.lineBreak == LineBreak::CrLf) breakText[breakBytes++] = '\r';
        breakText[breakBytes++] = '\n';
        const bool ideographic = plan.options.indent == Indent::Ideographic;
        const std::size_t indent = static_cast<std::size_t>(IndentUnits(plan.layout, plan.options));
        for (std::size_t i = 0; i < indent; ++i) {
            if (ideographic) {
                std::memcpy(breakText + breakBytes + indentBytes, "\xE3\x80\x80", 3);
                indentBytes += 3;
            } else {
                breakText[breakBytes + indentBytes++] = ' ';
            }
        }
        if (plan.byteOrderMark) out = std::copy_n(kByteOrderMark, 3, out);
        if (plan.titlePrefix) out = std::fill_n(out, kTitlePrefix, static_cast<unsigned char>(' '));
    }
    void Drain() {
        if (out != buffer.data()) output({reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(out - buffer.data())});
        out = buffer.data();
    }
    void MakeRoom() {
        if (plainLength != 0) {
            Drain();
            for (std::size_t at = 0; at < plainLength; at += bufferBytes) {
                output({reinterpret_cast<const char*>(plain + at), std::min(bufferBytes, plainLength - at)});
            }
            plainLength = 0;
        } else if (static_cast<std::size_t>(out - buffer.data()) > bufferBytes - kMostPerCall) {
            Drain();
        }
    }
    // A CR that turned out to be text, at the end.
    void Insert(char c) {
        MakeRoom();
        *out++ = static_cast<unsigned char>(c);
    }
    PENNWICK_INLINE void WriteBreak() {
        if (dropNextBreak) {
            dropNextBreak = false;
            std::memcpy(out, breakText + breakBytes, 24);
            out += indentBytes;
            return;
        }
        std::memcpy(out, breakText, sizeof breakText);
        out += breakBytes + indentBytes;
    }
};

template <class Isa>
struct Utf8Out {
    Utf8WriterState& s;

    PENNWICK_INLINE void Whole(const Utf8Block& b, std::uint64_t drop, std::uint64_t breakAt) {
        if ((drop | breakAt) == 0) {
            if (s.plainLength != 0 && s.plain + s.plainLength != b.data) s.MakeRoom();
            if (s.plainLength == 0) s.plain = b.data;
            s.plainLength += b.size;
            return;
        }
        s.MakeRoom();
        std::uint64_t before = 0;
        for (; breakAt != 0; breakAt &= breakAt - 1) {
            const auto upTo = LowBits<std::uint64_t>(static_cast<std::size_t>(std::countr_zero(breakAt)));
            Compress(b.data, b.size, drop | before | ~upTo);
            s.WriteBreak();
            before = upTo;
        }
        Compress(b.data, b.size, drop | before);
    }
    void Part(const Utf8Block& b, std::size_t from, std::size_t to, std::uint64_t drop) {
        s.MakeRoom();
        Compress(b.data, b.size, drop | ~Bits<std::uint64_t>(from, to));
    }
    void Insert(char c) { s.Insert(c); }
    void LineBreak() {
        s.MakeRoom();
        s.WriteBreak();
    }

    // A whole block at once or eight bytes at a time; a short block byte by
    // byte.
    PENNWICK_INLINE void Compress(const unsigned char* p, std::size_t n, std::uint64_t drop) {
        if constexpr (CompressesBlocks<Isa>) {
            if (n == Utf8Block::kWidth) {
                s.out = Isa::CompressBlock8(s.out, p, drop);
                return;
            }
        }
        if (n == Utf8Block::kWidth) {
            for (std::size_t at = 0; at < n; at += 8) {
                const auto bits = static_cast<unsigned>((drop >> at) & 0xFF);
                if (bits != 0xFF) s.out = Isa::Compress8(s.out, p + at, bits);
            }
            return;
        }
        for (std::size_t at = 0; at < n; at += 8) {
            const std::size_t count = std::min<std::size_t>(8, n - at);
            s.out = CompressScalar(s.out, p + at, count, static_cast<unsigned>((drop >> at) & 0xFF));
        }
    }
};

template <class Isa>
PENNWICK_INLINE void WriterBlock(Utf8WriterState& s, const unsigned char* p, std::size_t n, std::uint64_t offset) {
    Utf8Block b = Classify<Isa>(p, n, s.spill);
    if (offset == 0 && s.plan.byteOrderMark) PassOverByteOrderMark(b);
    Utf8Out<Isa> out{s};
    s.rules.Block(s.plan.options.keepLatinSpaces, b, out);
}

// What the cutter hands on, block by block.
template <class Isa>
PENNWICK_INLINE void WriterBlocks(Utf8WriterState& s, const unsigned char* p, std::size_t n, std::uint64_t offset) {
    for (std::size_t at = 0; at < n; at += Utf8Block::kWidth) {
        WriterBlock<Isa>(s, p + at, std::min(Utf8Block::kWidth, n - at), offset + at);
    }
}

// At the end of the input, once the cutter has handed on its last blocks.
inline void WriterEnd(Utf8WriterState& s) {
    s.rules.End(s.plan.options.keepLatinSpaces, s);
    s.MakeRoom();
    s.Drain();
}

}  // namespace pennwick::detail
