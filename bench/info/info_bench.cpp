// SPDX-License-Identifier: AGPL-3.0-or-later
// fltInfo's cost: a page of a 1,000-page PDF made by Ghostscript, beside
// pdfinfo (a process) and the pdffilter info command (a process, so the two
// processes compare like for like); and a PostScript file of 100 MB beside
// one of 10 KB, which should cost the same since at most 5,120 bytes of DSC
// comments are read.
#include "base/kernel_file.h"
#include <pdffilter/records.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Five timings share two loops: runInfo calls fltInfo in this process, and runProcess starts a
// shell command on each pass. The input files are made in one folder under the system's temporary
// directory and stay there, so later runs reuse them; after changing how an input is generated,
// delete the old file. Inputs are made while the arguments are evaluated, before the timed loop
// starts, so their cost is not counted.
const std::filesystem::path& benchFolder() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path p = std::filesystem::temp_directory_path() / "pdffilter-info-bench";
        std::filesystem::create_directories(p);
        return p;
    }();
    return folder;
}

std::string thousandPagePdf() {
    // The static initialiser runs once per process, though three benchmarks ask for the path.
    static const std::string path = [] {
        const std::filesystem::path pdf = benchFolder() / "pages1000.pdf";
        if (!std::filesystem::exists(pdf)) {
            const std::filesystem::path ps = benchFolder() / "pages1000.ps";
            std::ofstream out(ps);
            // The for operator leaves the counter on the stack; moveto takes its own two numbers,
            // then cvs turns the counter into text, so page 500 shows "500".
            out << "%!PS\n/Helvetica findfont 24 scalefont setfont\n"
                   "1 1 1000 { 72 700 moveto 20 string cvs show showpage } for\n";
            // Closing flushes the stream's buffer; without it gs could read a cut-off program.
            out.close();
            const std::string command =
                "gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sOutputFile=" + pdf.string() +
                " " + ps.string();
            if (std::system(command.c_str()) != 0) {
                std::fprintf(stderr, "cannot make %s\n", pdf.c_str());
            }
        }
        return pdf.string();
    }();
    return path;
}

std::string postScriptOf(const char* name, size_t bytes) {
    const std::filesystem::path path = benchFolder() / name;
    // The size test also replaces a file left too short. A complete one always passes, because the
    // body alone reaches the requested size: for 10,240 bytes, 166 lines of 62 bytes make 10,292,
    // plus the 67-byte header.
    if (!std::filesystem::exists(path) || std::filesystem::file_size(path) < bytes) {
        std::ofstream out(path, std::ios::binary);
        out << "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 595 842\n%%Pages: 3\n%%EndComments\n";
        const std::string line = "0 0 moveto 100 100 lineto stroke % a drawing line of the body\n";
        for (size_t written = 0; written < bytes; written += line.size()) {
            out << line;
        }
    }
    return path.string();
}

void runInfo(benchmark::State& state, const std::string& path, int32_t page) {
    for (auto _ : state) {
        // Opening happens inside the loop, so it is part of the measured time.
        KernelFile file =
            KernelFile::open(path.c_str(), kKernelOpenReadOnly, kKernelPermissionRead);
        // Fresh zeroed records on each pass keep one call's results out of the next.
        FileInfo info{};
        FileOptions options{};
        options.pageNumber = page;
        FileInfoRequest request{};
        request.fileName = path.c_str();
        request.fileHandle = file.handle();
        request.fileInfo = &info;
        request.fileOptions = &options;
        request.options.xResolution = request.options.yResolution = 300;
        const int32_t result = fltInfo(&request);
        if (result != 1) {
            state.SkipWithError("fltInfo failed");
            return;
        }
        // Uses a result so that the optimiser cannot treat it as unneeded.
        benchmark::DoNotOptimize(info.imageSize);
    }
}

void runProcess(benchmark::State& state, const std::string& command) {
    for (auto _ : state) {
        // The time includes starting the shell that runs the command.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("command failed");
            return;
        }
    }
}

void BM_FltInfo_Pdf1000Pages(benchmark::State& state) {
    runInfo(state, thousandPagePdf(), 500);
}
void BM_PdffilterInfoProcess_Pdf1000Pages(benchmark::State& state) {
    // Output is discarded so that terminal speed does not affect the time.
    runProcess(state, std::string(PDFFILTER_CLI) + " info " + thousandPagePdf() +
                          " --page 500 > /dev/null");
}
void BM_Pdfinfo_Pdf1000Pages(benchmark::State& state) {
    runProcess(state, "pdfinfo -f 500 -l 500 " + thousandPagePdf() + " > /dev/null");
}
void BM_FltInfo_PostScript10KB(benchmark::State& state) {
    runInfo(state, postScriptOf("small.ps", 10 * 1024), 1);
}
void BM_FltInfo_PostScript100MB(benchmark::State& state) {
    runInfo(state, postScriptOf("large.ps", 100u * 1024 * 1024), 1);
}

BENCHMARK(BM_FltInfo_Pdf1000Pages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdffilterInfoProcess_Pdf1000Pages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pdfinfo_Pdf1000Pages)->Unit(benchmark::kMillisecond);
// The two PostScript rows share a unit so that they can be compared directly.
BENCHMARK(BM_FltInfo_PostScript10KB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FltInfo_PostScript100MB)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
