// The UTF-16 front end for a text in pieces with the kernels in plain C++.
#include "sets/portable.h"
#include "sets/entry.h"

namespace pennwick::detail {
PENNWICK_DEFINE_UTF16_STREAM_KERNELS(kPortableUtf16Stream, Portable, );
}  // namespace pennwick::detail
