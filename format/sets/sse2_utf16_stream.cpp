// The UTF-16 front end for a text in pieces with the kernels in SSE2.
#include "sets/sse2.h"
#include "sets/entry.h"

#if PENNWICK_X86
namespace pennwick::detail {
PENNWICK_DEFINE_UTF16_STREAM_KERNELS(kSse2Utf16Stream, Sse2, );
}  // namespace pennwick::detail
#endif
