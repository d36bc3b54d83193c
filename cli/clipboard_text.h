// --clipboard: the text on the clipboard laid out in place (Windows).
#pragma once

#include "document.h"

namespace pennwick::cli {

// Lays out the clipboard's text and puts back the result and its HTML form,
// waiting a moment for a clipboard another program has open, at the reading
// and at the writing. Throws IoError where the clipboard holds no text, stays
// in use, is changed by another program after it was read, or its owner does
// not give its text within a few seconds, and where it cannot be opened or
// written; the clipboard is then as it was (a failure to write it after it
// was emptied leaves it empty).
void FormatClipboard(const DocumentSettings& settings);

}  // namespace pennwick::cli
