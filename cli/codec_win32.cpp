// GB18030 through the Windows code-page functions, on the whole text at once.
#include "codec.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <optional>

namespace pennwick::cli {

namespace {

constexpr UINT kGb18030 = 54936;

// Windows has had GB18030 since XP; other implementations of the API may lack it.
UINT AvailableCodePage() {
    const UINT codePage = kGb18030;
    if (!IsValidCodePage(codePage)) {
        throw std::runtime_error("this system has no GB18030 converter (code page 54936)");
    }
    return codePage;
}

int CheckedSize(std::size_t n) {
    if (n > INT_MAX) throw std::length_error("text too long for the Windows converters");
    return static_cast<int>(n);
}

bool Decodes(UINT codePage, std::string_view bytes) {
    return bytes.empty() || MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(),
                                                CheckedSize(bytes.size()), nullptr, 0) != 0;
}

// The converters say that a text is invalid, not where; this finds where. The
// first invalid byte is where the longest valid prefix ends. A prefix cut
// inside a character is invalid as well, but a character is at most four
// bytes long, so "some prefix ending at one of the last four positions up to
// P is valid" holds for every P up to three past the first invalid byte and
// for none beyond: that can be searched. From a character boundary the bytes
// decode the same whatever came before, so valid stretches are skipped a
// chunk at a time and only the failing chunk is searched.
class InvalidByteFinder {
public:
    InvalidByteFinder(UINT codePage, std::string_view bytes) : codePage_(codePage), bytes_(bytes) {}

    std::size_t Find() const {
        constexpr std::size_t kChunk = 1 << 16;
        std::size_t start = 0;  // a boundary, everything before it valid
        for (;;) {
            const std::size_t end = std::min(bytes_.size(), start + kChunk);
            const std::optional<std::size_t> cut = LastValidCut(start, end);
            if (cut && (*cut == start || end == bytes_.size())) return *cut;
            if (cut) {
                start = *cut;
                continue;
            }
            std::size_t valid = start;  // has a valid cut in its last four positions
            std::size_t invalid = end;  // has none
            while (invalid - valid > 1) {
                const std::size_t middle = valid + (invalid - valid) / 2;
                (LastValidCut(start, middle) ? valid : invalid) = middle;
            }
            return *LastValidCut(start, valid);
        }
    }

private:
    // The furthest of the positions at most three before `end` (and not
    // before `start`) where the bytes from `start` decode, if there is one.
    std::optional<std::size_t> LastValidCut(std::size_t start, std::size_t end) const {
        const std::size_t lowest = end - start > 3 ? end - 3 : start;
        for (std::size_t cut = end;; --cut) {
            if (Decodes(codePage_, bytes_.substr(start, cut - start))) return cut;
            if (cut == lowest) return std::nullopt;
        }
    }

    UINT codePage_;
    std::string_view bytes_;
};

std::string ReadAll(Source& source, std::uint64_t from) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(source.Size() - from));
    source.ForEachPiece(from, [&](std::string_view piece) { bytes.append(piece); });
    return bytes;
}

}  // namespace

std::u16string DecodeGb18030(Source& source, std::uint64_t from) {
    const std::string bytes = ReadAll(source, from);
    if (bytes.empty()) return {};
    const UINT codePage = AvailableCodePage();
    const int size = CheckedSize(bytes.size());
    const int length = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (length == 0) {
        if (GetLastError() != ERROR_NO_UNICODE_TRANSLATION) throw std::runtime_error("text cannot be decoded");
        throw DecodeError(InvalidByteFinder(codePage, bytes).Find());
    }
    std::u16string text(static_cast<std::size_t>(length), u'\0');
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size,
                        reinterpret_cast<wchar_t*>(text.data()), length);
    return text;
}

bool IsGb18030(Source& source, std::uint64_t from) {
    return IsValidCodePage(kGb18030) && Decodes(kGb18030, ReadAll(source, from));
}

void EncodeGb18030(std::u16string_view text, const Sink& sink) {
    if (text.empty()) return;
    const UINT codePage = AvailableCodePage();
    const int size = CheckedSize(text.size());
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int length = WideCharToMultiByte(codePage, 0, wide, size, nullptr, 0, nullptr, nullptr);
    if (length == 0) throw std::runtime_error("text cannot be encoded");
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, wide, size, bytes.data(), length, nullptr, nullptr);
    sink(bytes);
}

}  // namespace pennwick::cli
