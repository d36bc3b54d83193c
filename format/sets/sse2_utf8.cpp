// The UTF-8 front end with the kernels in SSE2.
#include "sets/sse2.h"
#include "sets/entry.h"

#if PENNWICK_X86
namespace pennwick::detail {
PENNWICK_DEFINE_UTF8_KERNELS(kSse2Utf8, Sse2, );
}  // namespace pennwick::detail
#endif
