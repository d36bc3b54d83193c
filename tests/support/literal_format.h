// The layouts written out step by step with repeated replace-all passes: slow,
// but plainly right, and the expected answer for the fast formatter.
#pragma once

#include <string>

namespace literal {

// Replaces every non-overlapping occurrence of `from`, left to right, never
// searching text it has inserted. Returns the count; 0 when `from` or `text`
// is empty.
int ReplaceAll(std::u16string& text, const std::u16string& from, const std::u16string& to);

std::u16string FormatForQQZone(const std::u16string& text);
std::u16string FormatForBlog(const std::u16string& text);

}  // namespace literal
