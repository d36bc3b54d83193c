#include "shown_name.h"

#include <cstdio>

namespace pennwick::cli {
namespace {

// The length of the printable character `s` starts with: a valid UTF-8
// sequence that is not a C0 or C1 control or DEL; 0 for anything else.
std::size_t PrintableLength(std::string_view s) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = byte(0);
    if (c < 0x80) return c >= 0x20 && c != 0x7F ? 1 : 0;
    const std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || s.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
    }
    if (c == 0xC2 && byte(1) < 0xA0) return 0;                 // U+0080 to U+009F
    if (c == 0xE0 && byte(1) < 0xA0) return 0;                 // overlong
    if (c == 0xED && byte(1) >= 0xA0) return 0;                // a surrogate
    if (c == 0xF0 && byte(1) < 0x90) return 0;                 // overlong
    if (c == 0xF4 && byte(1) >= 0x90) return 0;                // past U+10FFFF
    return n;
}

void AppendEscaped(std::string& out, unsigned char c) {
    switch (c) {
        case '\a': out += "\\a"; return;
        case '\b': out += "\\b"; return;
        case '\t': out += "\\t"; return;
        case '\n': out += "\\n"; return;
        case '\v': out += "\\v"; return;
        case '\f': out += "\\f"; return;
        case '\r': out += "\\r"; return;
        default: break;
    }
    char octal[5];
    std::snprintf(octal, sizeof octal, "\\%03o", c);
    out += octal;
}

}  // namespace

std::string ShownName(std::string_view name) {
    bool plain = true;
    for (std::size_t i = 0; i < name.size() && plain;) {
        const std::size_t n = PrintableLength(name.substr(i));
        plain = n != 0;
        i += n;
    }
    if (name.empty()) return "''";
    if (plain) return std::string(name);

    // Printable stretches in '…' (a quote as '\''), the rest in $'…'.
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        if (PrintableLength(name.substr(i)) == 0) {
            out += "$'";
            while (i < name.size() && PrintableLength(name.substr(i)) == 0) {
                AppendEscaped(out, static_cast<unsigned char>(name[i++]));
            }
            out += '\'';
            continue;
        }
        out += '\'';
        while (i < name.size()) {
            const std::size_t n = PrintableLength(name.substr(i));
            if (n == 0) break;
            if (name[i] == '\'') {
                out += "'\\''";
            } else {
                out.append(name.substr(i, n));
            }
            i += n;
        }
        out += '\'';
    }
    return out;
}

}  // namespace pennwick::cli
