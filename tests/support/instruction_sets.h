// The instruction sets this processor runs, as test parameters that print
// their own names.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "format.h"

namespace pennwick::detail {

inline void PrintTo(InstructionSet set, std::ostream* os) { *os << Name(set); }

}  // namespace pennwick::detail

namespace testing_support {

inline std::vector<pennwick::detail::InstructionSet> InstructionSets() {
    using pennwick::detail::InstructionSet;
    std::vector<InstructionSet> all;
    for (auto s : {InstructionSet::Portable, InstructionSet::Sse2, InstructionSet::Avx2, InstructionSet::Avx512}) {
        if (pennwick::detail::Supported(s)) all.push_back(s);
    }
    return all;
}

// For INSTANTIATE_TEST_SUITE_P: the set's name.
struct SetName {
    template <class Info>
    std::string operator()(const Info& info) const {
        return pennwick::detail::Name(info.param);
    }
};

}  // namespace testing_support
