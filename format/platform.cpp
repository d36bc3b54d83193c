// Processor features and large pages.
#include "platform.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#include <intrin.h>  // __cpuidex, for MSVC and clang-cl
#include <immintrin.h>
#define PENNWICK_CPUID 1
#elif (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#define PENNWICK_CPUID 1
#endif

namespace pennwick::detail {
namespace {

#if defined(PENNWICK_CPUID)
struct Cpuid {
    std::uint32_t eax, ebx, ecx, edx;
};

Cpuid Query(unsigned leaf, unsigned subleaf) {
#if defined(_MSC_VER)
    int r[4];
    __cpuidex(r, static_cast<int>(leaf), static_cast<int>(subleaf));
    return {static_cast<std::uint32_t>(r[0]), static_cast<std::uint32_t>(r[1]), static_cast<std::uint32_t>(r[2]),
            static_cast<std::uint32_t>(r[3])};
#else
    Cpuid r{};
    __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
    return r;
#endif
}

// The register state the system saves on a task switch (XCR0); only to be
// read when CPUID says the system enabled XGETBV (OSXSAVE).
std::uint64_t SavedState() {
#if defined(_MSC_VER)
    return _xgetbv(0);
#else
    std::uint32_t low, high;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return low | (std::uint64_t{high} << 32);
#endif
}

constexpr bool Bit(std::uint32_t word, int bit) { return ((word >> bit) & 1) != 0; }

struct Features {
    bool avx2 = false;
    bool avx512 = false;

    Features() {
        if (Query(0, 0).eax < 7) return;
        const Cpuid one = Query(1, 0);
        const Cpuid seven = Query(7, 0);
        const bool popcnt = Bit(one.ecx, 23);
        if (!popcnt || !Bit(one.ecx, 27) || !Bit(one.ecx, 28)) return;  // OSXSAVE, AVX
        const std::uint64_t state = SavedState();
        constexpr std::uint64_t kYmm = 0x6;     // SSE and AVX state
        constexpr std::uint64_t kZmm = 0xE0;    // opmask, ZMM_Hi256, Hi16_ZMM
        if ((state & kYmm) != kYmm) return;
        avx2 = Bit(seven.ebx, 5);
        const bool f = Bit(seven.ebx, 16), bw = Bit(seven.ebx, 30), vl = Bit(seven.ebx, 31);
        const bool vbmi2 = Bit(seven.ecx, 6);
        const bool bmi = Bit(seven.ebx, 3) && Bit(seven.ebx, 8);  // BMI1, BMI2
        avx512 = avx2 && (state & kZmm) == kZmm && f && bw && vl && vbmi2 && bmi;
    }
};

const Features& Processor() {
    static const Features features;
    return features;
}
#endif

}  // namespace

bool ProcessorHasAvx2() {
#if defined(PENNWICK_CPUID)
    return Processor().avx2;
#else
    return false;
#endif
}

bool ProcessorHasAvx512() {
#if defined(PENNWICK_CPUID)
    return Processor().avx512;
#else
    return false;
#endif
}

void AdviseLargePages([[maybe_unused]] void* buffer, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    if (bytes < 2 * kHugePage) return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(buffer) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(buffer) + bytes) & ~(kHugePage - 1);
    if (begin < end) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

}  // namespace pennwick::detail
