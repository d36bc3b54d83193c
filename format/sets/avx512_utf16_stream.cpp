// The UTF-16 front end for a text in pieces with the kernels in AVX-512.
#include "sets/avx512.h"
#include "sets/entry.h"

#if PENNWICK_AVX512
namespace pennwick::detail {
PENNWICK_DEFINE_UTF16_STREAM_KERNELS(kAvx512Utf16Stream, Avx512, PENNWICK_TARGET_AVX512);
}  // namespace pennwick::detail
#endif
