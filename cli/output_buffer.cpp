// Output gathered into writes of a fixed size.
#include "io.h"

#include <utility>

namespace pennwick::cli {

OutputBuffer::OutputBuffer(Sink write) : write_(std::move(write)) {
    buffer_.reserve(kPieceBytes);
}

// A quarter of the buffer or more goes straight through: a writer hands on
// its own buffer a little short of full, and copying it would cost more than
// the smaller write.
void OutputBuffer::Write(std::string_view piece) {
    const bool large = piece.size() >= kPieceBytes / 4;
    if (large || buffer_.size() + piece.size() > kPieceBytes) Flush();
    if (large) {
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
