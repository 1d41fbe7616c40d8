// writer_bench [folder]: saves a 2550 x 3300 24-bit page (a letter page at
// 300 dpi) uncompressed, in ASCII85, in ASCIIHex and encrypted, and prints
// for each the best of five times as a ratio to writing a file of the same
// size with one write, and the peak memory the save added.
#include "filter/abi/kernel_services.h"
#include "filter/abi/records.h"
#include "filter/abi/result.h"
#include "kernel/host_api.h"
#include "kernel/row_services.h"
#include "kernel/save_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
constexpr int kRounds = 5;

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The process's peak resident size in KiB, and its reset.
long peakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

long currentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

bool resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear);
}

double oneWriteSeconds(const std::string& path, const std::vector<char>& bytes) {
    double best = 1e9;
    for (int i = 0; i < kRounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 ||
            ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            std::perror("write");
            std::exit(1);
        }
        ::close(fd);
        best = std::min(best, seconds(std::chrono::steady_clock::now() - start));
    }
    return best;
}

struct Mode {
    const char* name;
    int32_t optionFlags;
    const char* userPassword;
};

} // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "/tmp";
    KernelBitmap bitmap{};
    if (kernelBitmapCreate(&bitmap, kWidth, kHeight, 24, -1) != kResultOk) {
        std::fputs("cannot create the bitmap\n", stderr);
        return 1;
    }
    // Photo-like content: smooth gradients with some texture.
    for (int32_t y = 0; y < kHeight; ++y) {
        uint8_t* row = kernelBitmapRowAt(&bitmap, y);
        for (int32_t x = 0; x < kWidth; ++x) {
            row[3 * x + 0] = static_cast<uint8_t>((x + y) / 23 + ((x * y) & 7));
            row[3 * x + 1] = static_cast<uint8_t>(y * 255 / kHeight);
            row[3 * x + 2] = static_cast<uint8_t>(x * 255 / kWidth);
        }
    }
    bitmap.xResolution = bitmap.yResolution = 300;
    const Mode modes[] = {
        {"uncompressed", 0, ""},
        {"ASCII85", kSaveOptionAscii85, ""},
        {"ASCIIHex", kSaveOptionAsciiHex, ""},
        {"encrypted (RC4-128)", 0, "user"},
        {"encrypted ASCII85", kSaveOptionAscii85, "user"},
    };
    const std::string pdf = folder + "/writer_bench.pdf";
    const std::string plain = folder + "/writer_bench.bin";
    std::printf("2550 x 3300 24-bit page (%.1f MiB of pixels), best of %d\n",
                kWidth * 3.0 * kHeight / (1 << 20), kRounds);
    std::printf("%-22s %12s %10s %10s %8s %14s\n", "kind", "file bytes", "save ms", "write ms",
                "ratio", "peak added MiB");
    for (const Mode& mode : modes) {
        FileOptions options{};
        options.pageNumber = 1;
        options.flags = mode.optionFlags;
        auto request = std::make_unique<SaveRequest>();
        std::memset(request.get(), 0, sizeof(SaveRequest));
        request->fileName = pdf.c_str();
        request->bitmap = &bitmap;
        request->bitsPerPixel = 24;
        request->format = 146;
        request->saveOptions = &options;
        request->use128BitKey = 1;
        std::strcpy(request->userPassword, mode.userPassword);
        kernelFillRowServices(request.get());
        kernelFillSaveServices(request.get());
        double best = 1e9;
        long peakAdded = -1;
        for (int i = 0; i < kRounds; ++i) {
            const bool peakKnown = resetPeak();
            const long before = currentKiB();
            const auto start = std::chrono::steady_clock::now();
            if (fltSave(request.get()) != kResultOk) {
                std::fprintf(stderr, "%s: save failed\n", mode.name);
                return 1;
            }
            best = std::min(best, seconds(std::chrono::steady_clock::now() - start));
            if (peakKnown) {
                peakAdded = std::max(peakAdded, peakKiB() - before);
            }
        }
        struct stat st {};
        stat(pdf.c_str(), &st);
        const std::vector<char> bytes(static_cast<size_t>(st.st_size), 'x');
        const double write = oneWriteSeconds(plain, bytes);
        std::printf("%-22s %12lld %10.1f %10.1f %8.2f %14.1f\n", mode.name,
                    static_cast<long long>(st.st_size), best * 1000, write * 1000, best / write,
                    peakAdded / 1024.0);
    }
    unlink(pdf.c_str());
    unlink(plain.c_str());
    kernelBitmapFree(&bitmap);
    return 0;
}
