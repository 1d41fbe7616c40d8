// SPDX-License-Identifier: AGPL-3.0-or-later
// The cost of adding a page to, and deleting a page from, files of 1, 100
// and 1,000 pages: fltSave and fltDeletePage (one update section each, so
// the cost should not grow with the file), the pdffilter command doing the
// same as a process, and qpdf rewriting the file for the same job
// ("qpdf in.pdf --pages in.pdf page.pdf -- out.pdf" and
// "qpdf in.pdf --pages in.pdf 1-r2 -- out.pdf"), in one run.
#include "kernel/row_services.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>
#include <pdffilter/records.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int32_t kPageWidth = 200;
constexpr int32_t kPageHeight = 100;

const std::filesystem::path& benchFolder() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path p = std::filesystem::temp_directory_path() / "pdffilter-update-bench";
        std::filesystem::create_directories(p);
        return p;
    }();
    return folder;
}

// The page every save adds: a 1-bit checkerboard, made once.
KernelBitmap& pageBitmap() {
    static KernelBitmap bitmap = [] {
        KernelBitmap made{};
        if (kernelBitmapCreate(&made, kPageWidth, kPageHeight, 1, 1) != 1) {
            std::abort();
        }
        for (int32_t y = 0; y < kPageHeight; ++y) {
            for (int32_t x = 0; x < kPageWidth; ++x) {
                kernelBitmapSetPixel(&made, x, y, static_cast<uint32_t>((x / 8 + y / 8) % 2));
            }
        }
        return made;
    }();
    return bitmap;
}

// One page saved through fltSave (a new file when pageNumber is 1).
int32_t savePage(const std::string& path, int32_t pageNumber) {
    FileOptions options{};
    options.pageNumber = pageNumber;
    SaveRequest request{};
    request.fileName = path.c_str();
    request.bitmap = &pageBitmap();
    request.format = 146;
    request.bitsPerPixel = 1;
    request.saveOptions = &options;
    kernelFillRowServices(&request);
    return fltSave(&request);
}

// A file of this filter with the given number of pages (made once).
std::string sourceFile(int pages) {
    const std::filesystem::path path = benchFolder() / ("pages" + std::to_string(pages) + ".pdf");
    if (!std::filesystem::exists(path)) {
        const std::string name = path.string();
        bool ok = savePage(name, 1) == 1;
        for (int i = 1; i < pages && ok; ++i) {
            ok = savePage(name, kPageAppend) == 1;
        }
        if (!ok) {
            std::fprintf(stderr, "cannot make %s\n", name.c_str());
            std::abort();
        }
    }
    return path.string();
}

std::string pageImage() {
    const std::filesystem::path path = benchFolder() / "page.pbm";
    if (!std::filesystem::exists(path)) {
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fprintf(f, "P4\n%d %d\n", kPageWidth, kPageHeight);
        for (int32_t y = 0; y < kPageHeight; ++y) {
            for (int32_t x = 0; x < kPageWidth; x += 8) {
                std::fputc((x / 8 + y / 8) % 2 ? 0x00 : 0xff, f);
            }
        }
        std::fclose(f);
    }
    return path.string();
}

std::string onePagePdf() {
    return sourceFile(1);
}

void run(benchmark::State& state, const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        state.SkipWithError(("failed: " + command).c_str());
    }
}

// Each iteration changes the same copy of the source file, and the change
// is undone untimed: the file is cut back to its length and its header
// block (the only bytes an update rewrites) is put back. Fresh copies of a
// large file would time the operating system's writing of the copy.
template <typename Job> void onCopies(benchmark::State& state, Job job) {
    const std::string source = sourceFile(static_cast<int>(state.range(0)));
    const std::string work = (benchFolder() / "work.pdf").string();
    std::filesystem::remove(work);
    std::filesystem::copy_file(source, work);
    const auto length = std::filesystem::file_size(source);
    char header[40];
    FILE* in = std::fopen(source.c_str(), "rb");
    const bool read = in != nullptr && std::fread(header, 1, sizeof header, in) == sizeof header;
    if (in != nullptr) {
        std::fclose(in);
    }
    if (!read) {
        state.SkipWithError("cannot read the header block");
        return;
    }
    for (auto _ : state) {
        job(state, work);
        state.PauseTiming();
        std::filesystem::resize_file(work, length);
        FILE* out = std::fopen(work.c_str(), "r+b");
        if (out == nullptr || std::fwrite(header, 1, sizeof header, out) != sizeof header) {
            state.SkipWithError("cannot restore the file");
        }
        if (out != nullptr) {
            std::fclose(out);
        }
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(length);
}

void BM_FilterAppend(benchmark::State& state) {
    onCopies(state, [](benchmark::State& s, const std::string& work) {
        if (savePage(work, kPageAppend) != 1) {
            s.SkipWithError("append failed");
        }
    });
}

void BM_FilterDelete(benchmark::State& state) {
    onCopies(state, [](benchmark::State& s, const std::string& work) {
        DeleteRequest request{work.c_str(), -1};
        if (fltDeletePage(&request) != 1) {
            s.SkipWithError("delete failed");
        }
    });
}

void BM_CommandAppend(benchmark::State& state) {
    const std::string image = pageImage();
    onCopies(state, [&](benchmark::State& s, const std::string& work) {
        run(s, std::string(PDFFILTER_CLI) + " save " + image + " -o " + work + " --append");
    });
}

void BM_CommandDelete(benchmark::State& state) {
    onCopies(state, [](benchmark::State& s, const std::string& work) {
        run(s, std::string(PDFFILTER_CLI) + " delete " + work + " --page -1");
    });
}

void BM_QpdfAppend(benchmark::State& state) {
    const std::string page = onePagePdf();
    const std::string source = sourceFile(static_cast<int>(state.range(0)));
    const std::string out = (benchFolder() / "qpdf-out.pdf").string();
    for (auto _ : state) {
        run(state, "qpdf " + source + " --pages " + source + " " + page + " -- " + out);
    }
}

void BM_QpdfDelete(benchmark::State& state) {
    const std::string source = sourceFile(static_cast<int>(state.range(0)));
    const std::string out = (benchFolder() / "qpdf-out.pdf").string();
    for (auto _ : state) {
        run(state, "qpdf " + source + " --pages " + source + " 1-r2 -- " + out);
    }
}

BENCHMARK(BM_FilterAppend)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilterDelete)->Arg(2)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommandAppend)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommandDelete)->Arg(2)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QpdfAppend)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QpdfDelete)->Arg(2)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
