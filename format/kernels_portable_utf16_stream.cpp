// The UTF-16 front end for a text in pieces with the kernels in plain C++.
#include "kernels_portable.h"
#include "kernels_entry.h"

namespace pennwick::detail {
PENNWICK_DEFINE_UTF16_STREAM_KERNELS(kPortableUtf16Stream, Portable, );
}  // namespace pennwick::detail
