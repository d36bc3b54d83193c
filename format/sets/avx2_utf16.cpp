// The UTF-16 front end with the kernels in AVX2.
#include "sets/avx2.h"
#include "sets/entry.h"

#if PENNWICK_X86
namespace pennwick::detail {
PENNWICK_DEFINE_UTF16_KERNELS(kAvx2Utf16, Avx2, PENNWICK_TARGET_AVX2);
}  // namespace pennwick::detail
#endif
