// Output gathered into writes of a fixed size.
#include "io.h"

#include <utility>

namespace pennwick::cli {

OutputBuffer::OutputBuffer(Sink write) : write_(std::move(write)) {
    buffer_.reserve(kPieceBytes);
}

void OutputBuffer::Write(std::string_view piece) {
    if (buffer_.size() + piece.size() > kPieceBytes) Flush();
    if (piece.size() >= kPieceBytes) {
        write_(piece);
    } else {
        buffer_.append(piece);
    }
}

void OutputBuffer::Flush() {
    if (buffer_.empty()) return;
    write_(buffer_);
    buffer_.clear();
}

}  // namespace pennwick::cli
