// GB18030 through the Windows code-page functions, which keep nothing
// between calls: the text goes to them cut at character boundaries.
#include "codec.h"

#include <windows.h>

#include <algorithm>
#include <optional>

namespace pennwick::cli {

namespace {

constexpr UINT kGb18030 = 54936;

// The bytes a call decodes at most, and so the units it gives at most: no
// GB18030 character has more units than bytes. Chunks are this small so that
// the lengths fit the functions' int and the output a fixed buffer.
constexpr std::size_t kChunkBytes = std::size_t{1} << 15;
// The units a call encodes at most: a unit never takes more than four bytes.
constexpr std::size_t kChunkUnits = kPieceBytes / 4;

// Windows has had GB18030 since XP; other implementations of the API may lack it.
void CheckAvailable() {
    if (!IsValidCodePage(kGb18030)) {
        throw std::runtime_error("this system has no GB18030 converter (code page 54936)");
    }
}

bool Decodes(UINT codePage, std::string_view bytes) {
    return bytes.empty() || MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(),
                                                static_cast<int>(bytes.size()), nullptr, 0) != 0;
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

// The bytes of the whole characters at the front of `bytes`, which begin on
// a character boundary: all but a character the end cuts off, at most three
// bytes. Up to the first invalid byte these are the boundaries the decoder
// finds; past it they only need to stay in step.
std::size_t WholeCharacters(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        std::size_t length = Gb18030CharBytes(lead, 0);
        if (length > 1) {
            if (at + 1 == bytes.size()) break;
            length = Gb18030CharBytes(lead, static_cast<unsigned char>(bytes[at + 1]));
        }
        if (length > bytes.size() - at) break;
        at += length;
    }
    return at;
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

struct Gb18030Decoder::State {
    std::uint64_t decoded = 0;  // bytes decoded, before those in `split`
    char split[3];              // the start of a character cut off by the end of a piece
    std::size_t splitBytes = 0;
    wchar_t units[kChunkBytes];

    // Decodes `chunk`, which begins on a character boundary and ends on one
    // unless no bytes follow.
    void Convert(std::string_view chunk, const std::function<void(std::u16string_view)>& take) {
        const int length = MultiByteToWideChar(kGb18030, MB_ERR_INVALID_CHARS, chunk.data(),
                                               static_cast<int>(chunk.size()), units, static_cast<int>(kChunkBytes));
        if (length == 0) {
            if (GetLastError() != ERROR_NO_UNICODE_TRANSLATION) throw std::runtime_error("text cannot be decoded");
            throw DecodeError(decoded + InvalidByteFinder(kGb18030, chunk).Find());
        }
        take(std::u16string_view(reinterpret_cast<const char16_t*>(units), static_cast<std::size_t>(length)));
        decoded += chunk.size();
    }
};

Gb18030Decoder::Gb18030Decoder() : state_(std::make_unique<State>()) { CheckAvailable(); }
Gb18030Decoder::~Gb18030Decoder() = default;

void Gb18030Decoder::Decode(std::string_view bytes, bool last, const std::function<void(std::u16string_view)>& take) {
    State& s = *state_;
    if (s.splitBytes > 0) {
        // The split character completed from the front of `bytes`.
        char joined[4];
        const std::size_t taken = std::min(bytes.size(), sizeof joined - s.splitBytes);
        std::copy_n(s.split, s.splitBytes, joined);
        std::copy_n(bytes.data(), taken, joined + s.splitBytes);
        const std::string_view front(joined, s.splitBytes + taken);
        const std::size_t whole = WholeCharacters(front);
        if (whole == 0 && !last) {
            std::copy_n(joined, front.size(), s.split);  // still cut off: `bytes` were fewer than it lacks
            s.splitBytes = front.size();
            return;
        }
        s.Convert(whole == 0 ? front : front.substr(0, whole), take);
        bytes.remove_prefix(whole == 0 ? taken : whole - s.splitBytes);
        s.splitBytes = 0;
    }
    while (!bytes.empty()) {
        const bool end = bytes.size() <= kChunkBytes;
        std::string_view chunk = bytes.substr(0, kChunkBytes);
        if (!(end && last)) chunk = chunk.substr(0, WholeCharacters(chunk));
        if (chunk.empty()) break;  // only a cut-off character is left, and more bytes follow
        s.Convert(chunk, take);
        bytes.remove_prefix(chunk.size());
    }
    std::copy_n(bytes.data(), bytes.size(), s.split);
    s.splitBytes = bytes.size();
}

struct Gb18030Encoder::State {
    char16_t high = 0;  // a high surrogate at the end of the units so far, waiting for its low one
    char bytes[kPieceBytes];

    void Convert(std::u16string_view units, const Sink& sink) {
        const int length = WideCharToMultiByte(kGb18030, 0, reinterpret_cast<const wchar_t*>(units.data()),
                                               static_cast<int>(units.size()), bytes, static_cast<int>(kPieceBytes),
                                               nullptr, nullptr);
        if (length == 0) throw std::runtime_error("text cannot be encoded");
        sink(std::string_view(bytes, static_cast<std::size_t>(length)));
    }
};

Gb18030Encoder::Gb18030Encoder() : state_(std::make_unique<State>()) { CheckAvailable(); }
Gb18030Encoder::~Gb18030Encoder() = default;

void Gb18030Encoder::Encode(std::u16string_view units, bool last, const Sink& sink) {
    State& s = *state_;
    if (s.high != 0) {
        if (units.empty() && !last) return;
        const char16_t pair[2] = {s.high, units.empty() ? u'\0' : units.front()};
        const bool joined = IsLowSurrogate(pair[1]);
        s.high = 0;
        s.Convert(std::u16string_view(pair, joined ? 2 : 1), sink);
        if (joined) units.remove_prefix(1);
    }
    if (!last && !units.empty() && IsHighSurrogate(units.back())) {
        s.high = units.back();
        units.remove_suffix(1);
    }
    while (!units.empty()) {
        std::size_t n = std::min(units.size(), kChunkUnits);
        if (n < units.size() && IsHighSurrogate(units[n - 1])) --n;  // kept with its low surrogate
        s.Convert(units.substr(0, n), sink);
        units.remove_prefix(n);
    }
}

}  // namespace pennwick::cli
