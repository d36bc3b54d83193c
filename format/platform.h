// What the formatter asks of the processor and the system.
#pragma once

#include <cstddef>

namespace pennwick::detail {

// Whether the processor runs the AVX2 kernels (AVX2 and POPCNT, with the
// system saving the 256-bit registers).
bool ProcessorHasAvx2();

// Whether the processor runs the AVX-512 kernels (F, BW, VL and VBMI2, with
// POPCNT, the system saving the mask registers and all 512 bits of the 32
// vector registers).
bool ProcessorHasAvx512();

// A fresh result of many megabytes costs more in page faults than in
// formatting: on Linux, ask for transparent huge pages before it is first
// touched. Elsewhere, and when refused, it is ordinary memory.
void AdviseLargePages(void* buffer, std::size_t bytes);

}  // namespace pennwick::detail
