// The UTF-16 front end with the kernels in plain C++.
#include "sets/portable.h"
#include "sets/entry.h"

namespace pennwick::detail {
PENNWICK_DEFINE_UTF16_KERNELS(kPortableUtf16, Portable, );
}  // namespace pennwick::detail
