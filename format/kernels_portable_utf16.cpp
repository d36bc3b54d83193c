// The UTF-16 front end with the kernels in plain C++.
#include "kernels_portable.h"
#include "kernels_entry.h"

namespace pennwick::detail {
PENNWICK_DEFINE_UTF16_KERNELS(kPortableUtf16, Portable, );
}  // namespace pennwick::detail
