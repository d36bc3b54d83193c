// The formatter tests' entry point: first a line for each instruction set
// saying whether this run executes it (also written to the file
// --sets-report=FILE names), then GoogleTest's run, from a stack moved down
// by the bytes --stack-offset=N asks for, so that code assuming an alignment
// the stack does not promise shows wherever it sits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "format.h"

#if defined(_WIN32)
#include <malloc.h>
#else
#include <alloca.h>
#endif

#if defined(_MSC_VER)
#define TESTS_NOINLINE __declspec(noinline)
#else
#define TESTS_NOINLINE __attribute__((noinline))
#endif

namespace {

using pennwick::detail::InstructionSet;

const char* Missing(InstructionSet set) {
    switch (set) {
        case InstructionSet::Avx2: return "the processor has no AVX2";
        case InstructionSet::Avx512: return "the processor has no AVX-512";
        default: return "the processor lacks it";
    }
}

std::string WhichSetsRun() {
    std::string lines;
    for (auto set : {InstructionSet::Portable, InstructionSet::Sse2, InstructionSet::Avx2, InstructionSet::Avx512}) {
        lines += std::string(pennwick::detail::Name(set)) + ": ";
        if (!pennwick::detail::Compiled(set)) {
            lines += "not in this build\n";
        } else if (pennwick::detail::Supported(set)) {
            lines += "executed\n";
        } else {
            lines += std::string("not executed: ") + Missing(set) + "\n";
        }
    }
    return lines;
}

// Out of line, so that its frame lies below the move.
TESTS_NOINLINE int RunAllTests() {
    volatile char probe = 0;
    if (!GTEST_FLAG_GET(list_tests)) std::printf("a local of the tests' first frame lies at %u mod 64\n",
                static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(&probe) % 64));
    std::fflush(stdout);
    return RUN_ALL_TESTS();
}

// 32-bit Windows promises a stack aligned to 4 bytes only, and alloca moves
// it in steps of 16: the move is made by hand.
#if defined(_WIN32) && defined(__i386__) && defined(__GNUC__)
constexpr std::size_t kStackStep = 4;

int RunFrom(std::size_t offset) {
    int result;
    __asm__ volatile(
        "mov %%esp, %%esi\n\t"
        "sub %[offset], %%esp\n\t"
        "call *%[run]\n\t"
        "mov %%esi, %%esp"
        : "=a"(result)
        : [offset] "r"(offset), [run] "r"(&RunAllTests)
        : "ecx", "edx", "esi", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "memory", "cc");
    return result;
}
#else
// Elsewhere the stack is 16-byte aligned at every call, which alloca keeps.
constexpr std::size_t kStackStep = 16;

TESTS_NOINLINE int RunFrom(std::size_t offset) {
    volatile char* moved = static_cast<volatile char*>(alloca(offset + 1));
    moved[0] = 0;
    return RunAllTests();
}
#endif

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::size_t offset = 0;
    const char* report = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.starts_with("--stack-offset=")) {
            offset = std::strtoul(argv[i] + std::strlen("--stack-offset="), nullptr, 10);
            if (offset % kStackStep != 0 || offset >= 64) {
                std::fprintf(stderr, "--stack-offset takes a multiple of %u below 64\n",
                             static_cast<unsigned>(kStackStep));
                return 2;
            }
        } else if (argument.starts_with("--sets-report=")) {
            report = argv[i] + std::strlen("--sets-report=");
        } else {
            std::fprintf(stderr, "unknown argument: %s\n", argv[i]);
            return 2;
        }
    }
    const std::string sets = WhichSetsRun();
    if (!GTEST_FLAG_GET(list_tests)) {
        std::printf("%sstack moved down by %u bytes: ", sets.c_str(), static_cast<unsigned>(offset));
        std::fflush(stdout);
    }
    if (report != nullptr) {
        std::FILE* file = std::fopen(report, "w");
        if (file == nullptr || std::fputs(sets.c_str(), file) < 0 || std::fclose(file) != 0) {
            std::fprintf(stderr, "cannot write %s\n", report);
            return 2;
        }
    }
    return RunFrom(offset);
}
