// The bytes of one input, read from the start as often as the formatting
// passes need them, holding a regular file in memory only when it is small.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "common.h"
#include "file_rules.h"

namespace pennwick::cli {

class Source {
public:
    // A path that can be read: a regular file is read where it lies (one of
    // up to kHeldFileLimit bytes whole, at once); a FIFO or a device is taken
    // in once, as a stream.
    static Source Open(const FilePath& path);
    // Standard input from where it stands, which is left just past what was
    // read (a regular file handed over partly read is read from there on).
    static Source StandardInput();
#ifdef _WIN32
    static Source Borrow(void* file);  // a regular file the caller keeps open
#else
    static Source Borrow(int fd);  // a regular file the caller keeps open
#endif

    Source(Source&&) noexcept;
    Source& operator=(Source&&) noexcept;
    ~Source();

    // The number of bytes the passes read: a regular file's size when it was
    // opened, never more, however the file grows.
    std::uint64_t Size() const;

    // The regular file read, if it is one.
    std::optional<FileId> File() const;

    // Throws IoError(kWrittenMeanwhile) when a regular file was written to
    // since it was opened: passes over it would disagree.
    void CheckUnchanged() const;

    // Up to `n` bytes from `offset` on; fewer only at the end.
    std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t n);

    // Hands every byte from `from` on to `each`, a buffer at a time (straight
    // from memory where the input is held there, or from the system's own
    // copy of a file, mapped, unless `buffered` asks for a read into a
    // buffer: a pass that decodes slowly gains nothing by the mapping, and
    // the mapped window's pages count in the memory the process takes).
    void ForEachPiece(std::uint64_t from, const Sink& each, bool buffered = false);

    // Whether ForEachPiece hands on the system's own copy of the file, mapped
    // (POSIX, a file larger than is held): memory nothing but those reads
    // touches, which may be read as code units in place.
    bool Mapped() const;

    // Throws ReadError where a piece ForEachPiece is handing on may hold
    // zeros in place of a mapped file cut short (kWrittenMeanwhile, as
    // CheckUnchanged says); called before anything made of a piece leaves
    // its receiver, so that nothing made of them goes out.
    void CheckWhole() const;

    // All of the input, where it is held in memory (a stream kept there, or a
    // small file); nothing where it is read from a file.
    std::optional<std::string_view> Held() const;

    struct State;

private:
    explicit Source(std::unique_ptr<State> state);
    // ForEachPiece through the system's own copy of the file, as far as the
    // platform reads that way and the system maps the file; returns how far
    // that is, from which the rest is read into a buffer.
    std::uint64_t ForEachMapped(std::uint64_t from, const Sink& each);

    std::unique_ptr<State> state_;
};

}  // namespace pennwick::cli
