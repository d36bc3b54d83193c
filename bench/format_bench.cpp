// Throughput of the formatter against the step-by-step oracle and memcpy, on
// real prose (the file bench/real-prose writes), a generated article and the
// worst cases, all in one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "corpus.h"
#include "format.h"
#include "literal_format.h"

namespace {

constexpr std::size_t kArticleUnits = std::size_t{32} << 20;  // 64 MiB of UTF-16
constexpr std::size_t kWorstUnits = std::size_t{8} << 20;     // 16 MiB of UTF-16

struct Input {
    const char* name;
    std::u16string text;
    std::string utf8;
};

constexpr std::size_t kChunk = std::size_t{256} << 10;  // what a reader of a file would hand over at a time

// The UTF-8 path as a command-line formatter runs it on a file: both passes
// over the bytes in chunks, the result handed to a callback (here one that
// only counts it). Returns the result's size.
std::size_t Utf8BothPasses(std::string_view bytes, pennwick::detail::InstructionSet set, std::string* keep = nullptr) {
    pennwick::Utf8Survey survey(pennwick::Layout::QQZone, {}, false, {pennwick::detail::kMaxTextLength, set});
    for (std::size_t at = 0; at < bytes.size(); at += kChunk) survey.Feed(bytes.substr(at, kChunk));
    survey.EndOfInput();
    std::size_t written = 0;
    pennwick::Utf8Writer writer(survey.Plan(), [&](std::string_view piece) {
        written += piece.size();
        if (keep != nullptr) keep->append(piece);
    });
    for (std::size_t at = 0; at < bytes.size(); at += kChunk) writer.Feed(bytes.substr(at, kChunk));
    writer.EndOfInput();
    return written;
}

// The UTF-16 path for a text in pieces, the same way over the code units.
std::size_t Utf16BothPasses(std::u16string_view text, pennwick::detail::InstructionSet set,
                            std::u16string* keep = nullptr) {
    constexpr std::size_t kUnits = kChunk / 2;
    pennwick::Utf16Survey survey(pennwick::Layout::QQZone, {}, false, {pennwick::detail::kMaxTextLength, set});
    for (std::size_t at = 0; at < text.size(); at += kUnits) survey.Feed(text.substr(at, kUnits));
    survey.EndOfInput();
    std::size_t written = 0;
    pennwick::Utf16Writer writer(survey.Plan(), [&](std::u16string_view piece) {
        written += piece.size();
        if (keep != nullptr) keep->append(piece);
    });
    for (std::size_t at = 0; at < text.size(); at += kUnits) writer.Feed(text.substr(at, kUnits));
    writer.EndOfInput();
    return written;
}

// Chinese prose from Debian's packages as users paste it, written by
// bench/real-prose: PENNWICK_REAL_PROSE, or build/bench/real-prose.txt under
// the current folder. Returns false when there is no such file.
bool ReadRealProse(std::vector<Input>& v) {
    const char* given = std::getenv("PENNWICK_REAL_PROSE");
    const std::string path = given != nullptr && *given != '\0' ? given : "build/bench/real-prose.txt";
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "no real prose at %s (bench/real-prose writes it); timing the other inputs\n",
                     path.c_str());
        return false;
    }
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    literal::Decoded decoded = literal::DecodeUtf8(bytes);
    if (decoded.invalidAt) {
        std::fprintf(stderr, "%s is not UTF-8 at byte %llu\n", path.c_str(),
                     static_cast<unsigned long long>(*decoded.invalidAt));
        std::exit(1);
    }
    v.push_back({"real_prose", std::move(decoded.text), {}});
    return true;
}

const std::vector<Input>& Inputs() {
    static const std::vector<Input> inputs = [] {
        std::vector<Input> v;
        ReadRealProse(v);
        v.push_back({"article", corpus::Article(kArticleUnits), {}});
        v.push_back({"all_spaces", corpus::Repeat(u" ", kWorstUnits), {}});
        v.push_back({"all_crlf", corpus::Repeat(u"\r\n", kWorstUnits), {}});
        v.push_back({"crlf_letter", corpus::Repeat(u"\r\na", kWorstUnits), {}});
        v.push_back({"no_specials", corpus::Repeat(u"汉字text", kWorstUnits), {}});
        // Nothing is timed until the formatter has been checked on every
        // input, through every instruction set.
        using pennwick::detail::InstructionSet;
        for (auto& in : v) {
            in.utf8 = literal::EncodeUtf8(in.text);
            const std::u16string qqzone = literal::FormatForQQZone(in.text);
            const std::string qqzoneUtf8 = literal::EncodeUtf8(qqzone);
            bool same = pennwick::FormatForBlog(in.text) == literal::FormatForBlog(in.text);
            for (auto set : {InstructionSet::Best, InstructionSet::Portable, InstructionSet::Sse2, InstructionSet::Avx2,
                             InstructionSet::Avx512}) {
                if (!pennwick::detail::Supported(set)) continue;
                std::string utf8Result;
                Utf8BothPasses(in.utf8, set, &utf8Result);
                std::u16string utf16Result;
                Utf16BothPasses(in.text, set, &utf16Result);
                same = same && utf8Result == qqzoneUtf8 && utf16Result == qqzone &&
                       pennwick::detail::Format(in.text, pennwick::Layout::QQZone, {}, {pennwick::detail::kMaxTextLength, set}) == qqzone;
            }
            if (!same) {
                std::fprintf(stderr, "formatter and oracle differ on %s\n", in.name);
                std::exit(1);
            }
        }
        return v;
    }();
    return inputs;
}

void Bytes(benchmark::State& state, const Input& in) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.text.size() * 2));
}

void BM_Fast(benchmark::State& state, const Input* in) {
    for (auto _ : state) benchmark::DoNotOptimize(pennwick::FormatForQQZone(in->text));
    Bytes(state, *in);
}

// The formatter held to one instruction set, as on a processor without the
// later ones.
void BM_Set(benchmark::State& state, const Input* in, pennwick::detail::InstructionSet set) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            pennwick::detail::Format(in->text, pennwick::Layout::QQZone, {}, {pennwick::detail::kMaxTextLength, set}));
    }
    Bytes(state, *in);
}

// Throughput over the UTF-8 bytes.
void BM_Utf8(benchmark::State& state, const Input* in, pennwick::detail::InstructionSet set) {
    for (auto _ : state) benchmark::DoNotOptimize(Utf8BothPasses(in->utf8, set));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in->utf8.size()));
}

// Throughput over the UTF-16 text in pieces.
void BM_Utf16Stream(benchmark::State& state, const Input* in, pennwick::detail::InstructionSet set) {
    for (auto _ : state) benchmark::DoNotOptimize(Utf16BothPasses(in->text, set));
    Bytes(state, *in);
}

void BM_Utf8Survey(benchmark::State& state, const Input* in, pennwick::detail::InstructionSet set) {
    for (auto _ : state) {
        pennwick::Utf8Survey survey(pennwick::Layout::QQZone, {}, false, {pennwick::detail::kMaxTextLength, set});
        for (std::size_t at = 0; at < in->utf8.size(); at += kChunk) {
            survey.Feed(std::string_view(in->utf8).substr(at, kChunk));
        }
        survey.EndOfInput();
        benchmark::DoNotOptimize(survey.HasCr());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in->utf8.size()));
}

void BM_Oracle(benchmark::State& state, const Input* in) {
    for (auto _ : state) benchmark::DoNotOptimize(literal::FormatForQQZone(in->text));
    Bytes(state, *in);
}

// A new string of the same text in ordinary memory: allocate it, touch every
// page of it, copy into it. What returning a fresh result costs when its
// pages are faulted in one by one.
void BM_Copy(benchmark::State& state, const Input* in) {
    for (auto _ : state) benchmark::DoNotOptimize(std::u16string(in->text));
    Bytes(state, *in);
}

// Copying into memory that is already mapped: the machine's bandwidth.
void BM_Memcpy(benchmark::State& state, const Input* in) {
    std::vector<char16_t> copy(in->text.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), in->text.data(), in->text.size() * 2);
        benchmark::ClobberMemory();
    }
    Bytes(state, *in);
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // PENNWICK_WARM_HEAP=1: glibc keeps freed memory mapped (no mmap for large
    // blocks, no trimming), so a result lands in pages already touched. This
    // shows what the formatter costs apart from the kernel's page faults.
    if (std::getenv("PENNWICK_WARM_HEAP") != nullptr) {
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
    }
#endif
    using pennwick::detail::InstructionSet;
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("fast scanner", pennwick::detail::Supported(InstructionSet::Avx512) ? "AVX-512"
                                                : pennwick::detail::Supported(InstructionSet::Avx2) ? "AVX2"
                                                                                                     : "SSE2");
    // The sets side by side, on real prose, on the article and on the worst
    // case for the writers (a break every third unit), so that their ratios
    // come from one run; SSE2 on the prose and the article alone.
    struct Set {
        InstructionSet set;
        const char* name;
    };
    const Set sets[] = {{InstructionSet::Sse2, "sse2"}, {InstructionSet::Avx2, "avx2"}, {InstructionSet::Avx512, "avx512"}};
    for (const auto& in : Inputs()) {
        const std::string name = in.name;
        benchmark::RegisterBenchmark(("memcpy/" + name).c_str(), BM_Memcpy, &in)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("copy/" + name).c_str(), BM_Copy, &in)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("fast/" + name).c_str(), BM_Fast, &in)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("utf8/" + name).c_str(), BM_Utf8, &in, InstructionSet::Best)
            ->Unit(benchmark::kMillisecond);
        for (const Set& s : sets) {
            const bool compared = name == "real_prose" || name == "article" ||
                                  (name == "crlf_letter" && s.set != InstructionSet::Sse2);
            if (!compared || !pennwick::detail::Supported(s.set)) continue;
            const std::string set = s.name;
            benchmark::RegisterBenchmark((set + "/" + name).c_str(), BM_Set, &in, s.set)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("utf8_" + set + "/" + name).c_str(), BM_Utf8, &in, s.set)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("utf8_survey_" + set + "/" + name).c_str(), BM_Utf8Survey, &in, s.set)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("utf16_stream_" + set + "/" + name).c_str(), BM_Utf16Stream, &in, s.set)
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark(("oracle/" + name).c_str(), BM_Oracle, &in)->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
