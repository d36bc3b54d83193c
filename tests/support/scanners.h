// The formatter's ways of scanning a text that this processor can run.
#pragma once

#include <vector>

#include "format.h"

namespace testing_support {

inline std::vector<detail::Scanner> Scanners() {
    std::vector<detail::Scanner> all;
    for (auto s : {detail::Scanner::Portable, detail::Scanner::Sse2, detail::Scanner::Avx2}) {
        if (detail::Supported(s)) all.push_back(s);
    }
    return all;
}

}  // namespace testing_support
