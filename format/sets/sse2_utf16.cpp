// The UTF-16 front end with the kernels in SSE2.
#include "sets/sse2.h"
#include "sets/entry.h"

#if PENNWICK_X86
namespace pennwick::detail {
PENNWICK_DEFINE_UTF16_KERNELS(kSse2Utf16, Sse2, );
}  // namespace pennwick::detail
#endif
