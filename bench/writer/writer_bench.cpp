// SPDX-License-Identifier: AGPL-3.0-or-later
// writer_bench [folder] [--table TREE | --only TEXT]: saves a 2550 x 3300 24-bit page (a
// letter page at 300 dpi) uncompressed, in ASCII85, in ASCIIHex, encrypted
// and as JPEG, and prints for each the median of seven paired runs: the
// save, then writing a file of the same size and syncing it (what dd
// bs=64k conv=fdatasync of the same bytes does), their ratio (median, min, max) and the peak memory
// the save added. --table prints the rows in bench/compare.sh's table form;
// --only runs the kinds whose name begins with TEXT (to profile one path).
#include "base/result.h"
#include "kernel/row_services.h"
#include "kernel/save_services.h"
#include <pdffilter/format_codes.h>
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>
#include <pdffilter/records.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kWidth = 2550;
constexpr int32_t kHeight = 3300;
constexpr int kRounds = 7;

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// A size in KiB from /proc/self/status (field with its colon), or -1.
long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0) {
            return std::atol(line.c_str() + length);
        }
    }
    return -1;
}

// The process's peak resident size in KiB, its present size, and the
// peak's reset.
long peakKiB() {
    return statusKiB("VmHWM:");
}

long currentKiB() {
    return statusKiB("VmRSS:");
}

bool resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear);
}

double oneWriteSeconds(const std::string& path, const std::vector<char>& bytes) {
    const auto start = std::chrono::steady_clock::now();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // In 64 KiB pieces, as dd bs=64k writes them.
    for (size_t at = 0; fd >= 0 && at < bytes.size(); at += 64 * 1024) {
        const size_t n = std::min<size_t>(64 * 1024, bytes.size() - at);
        if (::write(fd, bytes.data() + at, n) != static_cast<ssize_t>(n)) {
            std::perror("write");
            std::exit(1);
        }
    }
    // The save makes its file durable before it takes the target's name,
    // so the yardstick does too (dd conv=fdatasync).
    if (fd < 0 || ::fdatasync(fd) != 0) {
        std::perror("open or fdatasync");
        std::exit(1);
    }
    ::close(fd);
    return seconds(std::chrono::steady_clock::now() - start);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Mode {
    const char* name;
    int32_t optionFlags;
    const char* userPassword;
    int32_t format;
};

} // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "/tmp";
    const bool table = argc > 3 && std::strcmp(argv[2], "--table") == 0;
    const char* tree = table ? argv[3] : "";
    const char* only = argc > 3 && std::strcmp(argv[2], "--only") == 0 ? argv[3] : "";
    // A fixed threshold keeps every large block mapped on its own and
    // returned when freed, so that the peak a save adds is not hidden in
    // memory an earlier save left to the heap.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    KernelBitmap bitmap{};
    if (kernelBitmapCreate(&bitmap, kWidth, kHeight, 24, -1) != kResultOk) {
        std::fputs("cannot create the bitmap\n", stderr);
        return 1;
    }
    // Photo-like content: smooth gradients with some noise.
    uint32_t noise = 16;
    for (int32_t y = 0; y < kHeight; ++y) {
        uint8_t* row = kernelBitmapRowAt(&bitmap, y);
        for (int32_t x = 0; x < kWidth; ++x) {
            noise = noise * 1103515245u + 12345u;
            const auto grain = static_cast<int32_t>((noise >> 24) & 31);
            row[3 * x + 0] = static_cast<uint8_t>(((x + y) / 23 + grain) & 255);
            row[3 * x + 1] = static_cast<uint8_t>(y * 200 / kHeight + grain);
            row[3 * x + 2] = static_cast<uint8_t>(x * 200 / kWidth + grain);
        }
    }
    bitmap.xResolution = bitmap.yResolution = 300;
    const Mode modes[] = {
        {"uncompressed 24-bit save", 0, "", kSaveFormatUncompressed},
        {"ASCII85 24-bit save", kSaveOptionAscii85, "", kSaveFormatUncompressed},
        {"ASCIIHex 24-bit save", kSaveOptionAsciiHex, "", kSaveFormatUncompressed},
        {"RC4-128 24-bit save", 0, "user", kSaveFormatUncompressed},
        {"RC4-128 ASCII85 24-bit save", kSaveOptionAscii85, "user", kSaveFormatUncompressed},
        {"JPEG 24-bit save, in the process", 0, "", kSaveFormatJpeg},
    };
    const std::string pdf = folder + "/writer_bench.pdf";
    const std::string plain = folder + "/writer_bench.bin";
    if (!table) {
        std::printf("2550 x 3300 24-bit page (%.1f MiB of pixels), medians of %d paired runs\n",
                    kWidth * 3.0 * kHeight / (1 << 20), kRounds);
        std::printf("%-34s %10s %8s %8s %6s %6s %6s %10s\n", "kind", "file bytes", "save ms",
                    "write ms", "ratio", "min", "max", "peak+ MiB");
    }
    for (const Mode& mode : modes) {
        if (std::strncmp(mode.name, only, std::strlen(only)) != 0) {
            continue;
        }
        FileOptions options{};
        options.pageNumber = 1;
        options.flags = mode.optionFlags;
        auto request = std::make_unique<SaveRequest>();
        std::memset(request.get(), 0, sizeof(SaveRequest));
        request->fileName = pdf.c_str();
        request->bitmap = &bitmap;
        request->bitsPerPixel = 24;
        request->format = mode.format;
        request->qualityFactor = 75;
        request->saveOptions = &options;
        request->use128BitKey = 1;
        std::strcpy(request->userPassword, mode.userPassword);
        kernelFillRowServices(request.get());
        kernelFillSaveServices(request.get());
        std::vector<double> saves, writes, ratios;
        long peakAdded = -1;
        long long fileBytes = 0;
        for (int i = 0; i <= kRounds; ++i) {
            const bool peakKnown = resetPeak();
            const long before = currentKiB();
            const auto start = std::chrono::steady_clock::now();
            if (fltSave(request.get()) != kResultOk) {
                std::fprintf(stderr, "%s: save failed\n", mode.name);
                return 1;
            }
            const double save = seconds(std::chrono::steady_clock::now() - start);
            if (peakKnown) {
                peakAdded = std::max(peakAdded, peakKiB() - before);
            }
            struct stat st {};
            stat(pdf.c_str(), &st);
            fileBytes = static_cast<long long>(st.st_size);
            const std::vector<char> bytes(static_cast<size_t>(st.st_size), 'x');
            const double write = oneWriteSeconds(plain, bytes);
            if (i > 0) { // the first pair warms up
                saves.push_back(save);
                writes.push_back(write);
                ratios.push_back(save / write);
            }
        }
        const bool jpeg = mode.format == kSaveFormatJpeg;
        if (table) {
            if (jpeg) {
                std::printf("%s|-|%.1f|-|-|-|-|+%.1f|-|%s\n", mode.name, median(saves) * 1000,
                            peakAdded / 1024.0, tree);
            } else {
                std::printf(
                    "%s|dd conv=fdatasync of the same bytes|%.1f|%.1f|%.2f|%.2f|%.2f|+%.1f|-|%s\n",
                    mode.name, median(saves) * 1000, median(writes) * 1000, median(ratios),
                    *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()), peakAdded / 1024.0, tree);
            }
        } else {
            std::printf("%-34s %10lld %8.1f %8.1f %6.2f %6.2f %6.2f %10.1f\n", mode.name, fileBytes,
                        median(saves) * 1000, median(writes) * 1000, median(ratios),
                        *std::min_element(ratios.begin(), ratios.end()),
                        *std::max_element(ratios.begin(), ratios.end()), peakAdded / 1024.0);
        }
    }
    unlink(pdf.c_str());
    unlink(plain.c_str());
    kernelBitmapFree(&bitmap);
    return 0;
}
