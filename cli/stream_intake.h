// What both platforms' inputs share: taking a stream in, in memory up to a
// point and beyond it in a file, holding a small file whole, and reading back
// what is held in memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common.h"
#include "file_rules.h"

namespace pennwick::cli {

// Reads a stream to its end with `read` (0 at the end). Up to
// kStreamMemoryLimit it stays in `memory`; past that, `spill` opens the file
// that takes what is held and the rest, and `memory` is let go. Returns the
// stream's size.
inline std::uint64_t TakeIn(std::string& memory, const std::function<std::size_t(char*, std::size_t)>& read,
                            const std::function<Sink()>& spill) {
    memory.resize(kPieceBytes);
    std::size_t used = 0;
    while (used < kStreamMemoryLimit) {
        if (used == memory.size()) memory.resize(memory.size() * 2);
        const std::size_t got = read(memory.data() + used, memory.size() - used);
        if (got == 0) {
            memory.resize(used);
            return used;
        }
        used += got;
    }
    const Sink file = spill();
    file(std::string_view(memory.data(), used));
    std::string().swap(memory);
    std::uint64_t size = used;
    std::vector<char> buffer(kPieceBytes);
    while (const std::size_t got = read(buffer.data(), buffer.size())) {
        file(std::string_view(buffer.data(), got));
        size += got;
    }
    return size;
}

// A regular file's input of up to kHeldFileLimit bytes read whole into the
// state's memory with `read(state, offset, buffer, n)` (fewer only at the
// file's end), and the state marked held: one that ends sooner was cut short
// meanwhile.
template <class State, class Read>
void HoldIfSmall(State& state, Read read) {
    if (state.size > kHeldFileLimit) return;
    state.memory.resize(static_cast<std::size_t>(state.size));
    if (read(state, 0, state.memory.data(), state.memory.size()) != state.memory.size()) {
        throw ReadError(kWrittenMeanwhile);
    }
    state.held = true;
}

inline std::size_t CopyFromMemory(std::string_view memory, std::uint64_t offset, char* buffer, std::size_t n) {
    if (offset >= memory.size()) return 0;
    const std::size_t count = std::min<std::size_t>(n, memory.size() - offset);
    std::memcpy(buffer, memory.data() + offset, count);
    return count;
}

}  // namespace pennwick::cli
