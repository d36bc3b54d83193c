// One press of the QQ Zone button under Wine on a 100 KB and a 1 MB Chinese
// article: the time from the click until the text box holds the result, split
// into the formatter's share and the rest (the text box and the messages).
//
//   window_bench.exe PROGRAM
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "automation.h"
#include "corpus.h"
#include "format.h"

using namespace automation;

namespace {

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double FormatterMilliseconds(const std::u16string& text) {
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        LARGE_INTEGER start, stop;
        QueryPerformanceCounter(&start);
        const auto result = pennwick::FormatForQQZone(text);
        QueryPerformanceCounter(&stop);
        best = std::min(best, Milliseconds(start, stop));
    }
    return best;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_bench PROGRAM\n");
        return 2;
    }
    for (std::size_t kib : {100, 1024}) {
        Program p(argv[1]);
        if (!p.Started()) return 1;
        const std::wstring sent = Wide(corpus::Article(kib * 1024 / 2));
        SendMessageW(p.Item(kEdit), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(sent.c_str()));
        // What the box holds is what the press formats (the edit may have
        // normalised a lone CR at the cut end).
        const std::u16string article = U16(p.BoxText());
        const std::wstring expected = Wide(pennwick::FormatForQQZone(article));
        p.Activate();
        PointAt(CentreOf(p.Item(kQQZone)));
        LeftButton(true);
        Pause(100);
        LARGE_INTEGER start, stop;
        QueryPerformanceCounter(&start);
        LeftButton(false);  // a button clicks on release
        const bool done = WaitFor(
            [&] { return SendMessageW(p.Item(kEdit), WM_GETTEXTLENGTH, 0, 0) == static_cast<LRESULT>(expected.size()); },
            120000);
        QueryPerformanceCounter(&stop);
        if (!done || p.BoxText() != expected) {
            std::fprintf(stderr, "box holds %zu units, expected %zu\n", p.BoxText().size(), expected.size());
            return 1;
        }
        const double total = Milliseconds(start, stop);
        const double formatter = FormatterMilliseconds(article);
        std::printf("press on a %zu KiB article (%zu code units): %.1f ms in all; formatter %.2f ms (%.2f%%), "
                    "text box and messages %.1f ms\n",
                    kib, article.size(), total, formatter, 100.0 * formatter / total, total - formatter);
        std::fflush(stdout);
    }
    return 0;
}
