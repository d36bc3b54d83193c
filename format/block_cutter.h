// Cuts a stream of bytes into the UTF-8 front end's blocks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pennwick::detail {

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

}  // namespace pennwick::detail
