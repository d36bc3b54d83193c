// The bytes of one input, read from the start as often as the formatting
// passes need them, without holding a regular file in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace pennwick::cli {

// A receiver of output in pieces, each valid only during the call.
using Sink = std::function<void(std::string_view)>;

class Source {
public:
    // A path that can be read: a regular file is read where it lies; a FIFO
    // or a device is taken in once, as a stream.
    static Source Open(const std::filesystem::path& path);
    static Source StandardInput();
#ifdef _WIN32
    static Source Borrow(void* file);  // a regular file the caller keeps open
#else
    static Source Borrow(int fd);  // a regular file the caller keeps open
#endif

    Source(Source&&) noexcept;
    Source& operator=(Source&&) noexcept;
    ~Source();

    std::uint64_t Size() const;

    // Throws IoError when a regular file was written to since it was opened
    // (its size or time of change differs): passes over it would disagree.
    void CheckUnchanged() const;

    // Up to `n` bytes from `offset` on; fewer only at the end.
    std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t n);

    // Hands every byte from `from` on to `each`, a buffer at a time.
    void ForEachPiece(std::uint64_t from, const Sink& each);

    struct State;

private:
    explicit Source(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// What a stream keeps in memory before it goes on in a temporary file.
inline constexpr std::size_t kStreamMemoryLimit = std::size_t{8} << 20;
// The buffer a pass reads through.
inline constexpr std::size_t kPieceBytes = std::size_t{256} << 10;

}  // namespace pennwick::cli
