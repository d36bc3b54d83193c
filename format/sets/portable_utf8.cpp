// The UTF-8 front end with the kernels in plain C++.
#include "sets/portable.h"
#include "sets/entry.h"

namespace pennwick::detail {
PENNWICK_DEFINE_UTF8_KERNELS(kPortableUtf8, Portable, );
}  // namespace pennwick::detail
