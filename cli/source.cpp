// The part of an input that is the same everywhere.
#include "source.h"

#include <memory>

namespace pennwick::cli {

void Source::ForEachPiece(std::uint64_t from, const Sink& each, bool buffered) {
    if (const std::optional<std::string_view> held = Held()) {
        for (std::uint64_t at = from; at < held->size(); at += kPieceBytes) each(held->substr(at, kPieceBytes));
        return;
    }
    if (!buffered) from = ForEachMapped(from, each);
    if (from >= Size()) return;
    const std::unique_ptr<char[]> buffer(new char[kPieceBytes]);
    for (std::uint64_t at = from;;) {
        const std::size_t got = ReadAt(at, buffer.get(), kPieceBytes);
        if (got == 0) return;
        each(std::string_view(buffer.get(), got));
        at += got;
    }
}

}  // namespace pennwick::cli
