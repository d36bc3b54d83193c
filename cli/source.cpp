// The part of an input that is the same everywhere.
#include "source.h"

#include <vector>

namespace pennwick::cli {

void Source::ForEachPiece(std::uint64_t from, const Sink& each) {
    std::vector<char> buffer(kPieceBytes);
    for (std::uint64_t at = from;;) {
        const std::size_t got = ReadAt(at, buffer.data(), buffer.size());
        if (got == 0) return;
        each(std::string_view(buffer.data(), got));
        at += got;
    }
}

}  // namespace pennwick::cli
