// temporary: stand-in for the formatter options until they land in format/.
#pragma once

#include "../../format/format.h"

namespace pennwick {

enum class Layout { QQZone, Blog };
enum class LineBreak { CrLf, Lf };
enum class Indent { Spaces, Ideographic };
struct FormatOptions {
    Indent indent = Indent::Spaces;
    int ideographicIndent = 2;
    bool keepLatinSpaces = false;
    LineBreak lineBreak = LineBreak::CrLf;
};
[[nodiscard]] std::u16string Format(std::u16string_view text, Layout layout,
                                    const FormatOptions& options = {});

}  // namespace pennwick
