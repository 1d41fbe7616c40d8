// SPDX-License-Identifier: AGPL-3.0-or-later
// The filter loaded by a host whose kernel offers exactly the services of
// pdffilter/kernel_services.h and nothing more (stub_kernel.cpp, loaded
// under the kernel's library name before the filter): the filter loads, and
// a save, an appended page, a deletion, the file's information and the
// rendering of its page all work on it. The program links neither the
// filter nor the kernel stand-in; both are opened at run time, as a host
// opens its filters.
#include <pdffilter/format_codes.h>
#include <pdffilter/kernel_services.h>
#include <pdffilter/records.h>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// Reports from inside the system's interpreter library are its own; so is
// the loader's bookkeeping of the libraries this program opens and of the
// names that dlsym does not find.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
    return "suppressions=" INTERPRETER_SUPPRESSIONS;
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libgs.so.10\nleak:_dl_map_object_deps\nleak:add_to_global_resize\n"
           "leak:_dlerror_run\nleak:_dl_exception_create_format\n";
}
#endif

namespace {

namespace fs = std::filesystem;

using EntryPoint = int32_t (*)(void*);
using OpenService = int32_t (*)(const char*, int32_t, int32_t);
using CloseService = void (*)(int32_t);

constexpr int32_t kWidth = 48;
constexpr int32_t kHeight = 32;
constexpr int32_t kOneBitLine = 8; // 48 bits in whole 32-bit words

// Black where the 8 x 8 checkerboard has its dark squares.
bool isBlack(int32_t x, int32_t y) {
    return ((x / 8) + (y / 8)) % 2 == 0;
}

struct Filter {
    void* kernel = nullptr;
    void* filter = nullptr;
    std::string loadError;
    EntryPoint info = nullptr;
    EntryPoint load = nullptr;
    EntryPoint save = nullptr;
    EntryPoint deletePage = nullptr;
    OpenService open = nullptr;
    CloseService close = nullptr;
};

Filter& filterLibrary() {
    static Filter loaded = [] {
        Filter f;
        // Loaded first and globally, the stub is the kernel that the
        // filter's own dependency on the kernel's library name binds to.
        f.kernel = dlopen(STUB_KERNEL_PATH, RTLD_NOW | RTLD_GLOBAL);
        if (f.kernel == nullptr) {
            f.loadError = dlerror();
            return f;
        }
        f.filter = dlopen(FILTER_PATH, RTLD_NOW | RTLD_LOCAL);
        if (f.filter == nullptr) {
            f.loadError = dlerror();
            return f;
        }
        f.info = reinterpret_cast<EntryPoint>(dlsym(f.filter, "fltInfo"));
        f.load = reinterpret_cast<EntryPoint>(dlsym(f.filter, "fltLoad"));
        f.save = reinterpret_cast<EntryPoint>(dlsym(f.filter, "fltSave"));
        f.deletePage = reinterpret_cast<EntryPoint>(dlsym(f.filter, "fltDeletePage"));
        f.open = reinterpret_cast<OpenService>(dlsym(f.kernel, "kernelFileOpen"));
        f.close = reinterpret_cast<CloseService>(dlsym(f.kernel, "kernelFileClose"));
        return f;
    }();
    return loaded;
}

// Row services of the host for a 1-bit, top-down bitmap: rows as stored,
// palette black, white.
int32_t prepareRows(KernelBitmap* source, KernelBitmap** prepared, int32_t, int32_t*,
                    uint8_t** rowBuffer, int32_t, int32_t, int32_t, void** conversionInfo) {
    *prepared = source;
    *rowBuffer = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(source->bytesPerLine)));
    auto* info = static_cast<uint8_t*>(std::calloc(1, 8 + 4 * 2));
    std::memset(info + 8 + 4, 255, 3);
    *conversionInfo = info;
    return *rowBuffer != nullptr && info != nullptr ? 1 : -1;
}

int32_t getRow(KernelBitmap* source, KernelBitmap*, uint8_t* rowBuffer, int32_t rowIndex, int32_t,
               int32_t, int32_t, int32_t, void*) {
    std::memcpy(rowBuffer, source->pixels + rowIndex * source->bytesPerLine,
                static_cast<size_t>(source->bytesPerLine));
    return 1;
}

int32_t finishRows(KernelBitmap*, KernelBitmap** prepared, int32_t*, uint8_t** rowBuffer,
                   void** conversionInfo) {
    std::free(*rowBuffer);
    std::free(*conversionInfo);
    *rowBuffer = nullptr;
    *conversionInfo = nullptr;
    *prepared = nullptr;
    return 1;
}

int32_t saveCheckerboard(const std::string& path, int32_t pageNumber) {
    std::vector<uint8_t> pixels(kOneBitLine * kHeight, 0);
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            if (!isBlack(x, y)) {
                pixels[y * kOneBitLine + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    KernelBitmap bitmap{};
    bitmap.pixels = pixels.data();
    bitmap.width = kWidth;
    bitmap.height = kHeight;
    bitmap.bitsPerPixel = 1;
    bitmap.bytesPerLine = kOneBitLine;
    bitmap.rowOrder = 1;
    FileOptions options{};
    options.pageNumber = pageNumber;
    auto request = std::make_unique<SaveRequest>();
    std::memset(request.get(), 0, sizeof *request);
    request->fileName = path.c_str();
    request->bitmap = &bitmap;
    request->bitsPerPixel = 1;
    request->format = kFormatPdf;
    request->prepareRows = prepareRows;
    request->getRow = getRow;
    request->finishRows = finishRows;
    request->saveOptions = &options;
    return filterLibrary().save(request.get());
}

struct Rows {
    std::vector<std::vector<uint8_t>> rows; // as delivered: bottom row first
};

int32_t keepRow(FileInfo*, KernelBitmap* bitmap, uint8_t* row, int32_t, int32_t, int32_t,
                void* data) {
    static_cast<Rows*>(data)->rows.emplace_back(row, row + bitmap->bytesPerLine);
    return 1;
}

int32_t noResourceFolder(char* buffer, int32_t) {
    buffer[0] = '\0';
    return 0;
}

class StubKernel : public ::testing::Test {
  protected:
    void SetUp() override {
        Filter& f = filterLibrary();
        ASSERT_NE(f.filter, nullptr) << f.loadError;
        folder_ = fs::temp_directory_path() / ("stub-kernel-" + std::to_string(getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // fltInfo on path at 72 dpi and 24 bits per pixel.
    int32_t describe(const std::string& path, FileInfo* info) {
        Filter& f = filterLibrary();
        FileOptions options{};
        options.pageNumber = 1;
        auto request = std::make_unique<FileInfoRequest>();
        std::memset(request.get(), 0, sizeof *request);
        request->fileName = path.c_str();
        request->fileHandle = f.open(path.c_str(), kKernelOpenReadOnly, kKernelPermissionRead);
        request->fileInfo = info;
        request->options.xResolution = 72;
        request->options.yResolution = 72;
        request->options.bitsPerPixel = 24;
        request->fileOptions = &options;
        const int32_t result = f.info(request.get());
        f.close(request->fileHandle);
        return result;
    }

    // fltLoad of page 1 of path, described in info, into a 24-bit kWidth x
    // kHeight bitmap at 72 dpi without smoothing; rows keeps what it delivers.
    int32_t render(const std::string& path, FileInfo* info, Rows* rows) {
        std::vector<uint8_t> pixels(static_cast<size_t>(kWidth * 3 * kHeight));
        KernelBitmap bitmap{};
        bitmap.pixels = pixels.data();
        bitmap.width = kWidth;
        bitmap.height = kHeight;
        bitmap.bitsPerPixel = 24;
        bitmap.bytesPerLine = kWidth * 3;
        FileOptions options{};
        options.pageNumber = 1;
        auto request = std::make_unique<LoadRequest>();
        std::memset(request.get(), 0, sizeof *request);
        request->fileName = path.c_str();
        request->bitmap = &bitmap;
        request->rowCallback = keepRow;
        request->rowCallbackData = rows;
        request->fileInfo = info;
        request->options.xResolution = 72;
        request->options.yResolution = 72;
        request->options.textAlphaBits = 1;
        request->options.graphicsAlphaBits = 1;
        request->fileOptions = &options;
        request->getResourceFolder = noResourceFolder;
        return filterLibrary().load(request.get());
    }

    fs::path folder_;
};

// The kernel the filter is bound to is the stub: no other library of the
// kernel's name is in the process.
int countKernels(dl_phdr_info* info, size_t, void* count) {
    const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
    if (name.find("libqvkrn14n.so") != std::string::npos) {
        ++*static_cast<int*>(count);
    }
    return 0;
}

TEST_F(StubKernel, TheFilterLoadsAgainstTheStubAlone) {
    int kernels = 0;
    dl_iterate_phdr(countKernels, &kernels);
    EXPECT_EQ(kernels, 1);
    EXPECT_EQ(dlsym(filterLibrary().kernel, "kernelFileFlush"), nullptr);
    EXPECT_EQ(dlsym(filterLibrary().kernel, "kernelFileSetLength"), nullptr);
}

TEST_F(StubKernel, EveryEntryPointWorks) {
    const std::string path = (folder_ / "pages.pdf").string();
    // Two pages over an older, longer file, then the second deleted again.
    {
        std::FILE* older = std::fopen(path.c_str(), "wb");
        ASSERT_NE(older, nullptr);
        const std::string filler(200000, 'x');
        std::fwrite(filler.data(), 1, filler.size(), older);
        std::fclose(older);
    }
    ASSERT_EQ(saveCheckerboard(path, 1), 1);
    const auto onePage = fs::file_size(path);
    EXPECT_LT(onePage, 200000u);
    ASSERT_EQ(saveCheckerboard(path, kPageAppend), 1);
    EXPECT_GT(fs::file_size(path), onePage);
    DeleteRequest deletion{path.c_str(), 2};
    ASSERT_EQ(filterLibrary().deletePage(&deletion), 1);

    FileInfo info{};
    ASSERT_EQ(describe(path, &info), 1);
    EXPECT_EQ(info.format, kFormatPdf);
    EXPECT_EQ(info.totalPages, 1);
    EXPECT_EQ(info.width, kWidth);
    EXPECT_EQ(info.height, kHeight);

    // The page rendered back at one pixel per point gives the checkerboard.
    Rows rows;
    ASSERT_EQ(render(path, &info, &rows), 1);
    ASSERT_EQ(rows.rows.size(), static_cast<size_t>(kHeight));
    int wrong = 0;
    for (int32_t i = 0; i < kHeight; ++i) {
        const int32_t y = kHeight - 1 - i;
        for (int32_t x = 0; x < kWidth; ++x) {
            const int value = rows.rows[static_cast<size_t>(i)][static_cast<size_t>(x * 3 + 1)];
            wrong += (value < 128) != isBlack(x, y);
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(StubKernel, PostScriptRendersToo) {
    const std::string path = (folder_ / "page.ps").string();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const char text[] = "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 48 32\n%%Pages: 1\n%%EndComments\n"
                        "0 0 24 32 rectfill showpage\n%%EOF\n";
    std::fwrite(text, 1, sizeof text - 1, file);
    std::fclose(file);
    FileInfo info{};
    ASSERT_EQ(describe(path, &info), 1);
    ASSERT_EQ(info.width, kWidth);
    Rows rows;
    ASSERT_EQ(render(path, &info, &rows), 1);
    ASSERT_EQ(rows.rows.size(), static_cast<size_t>(kHeight));
    // Left half black, right half white.
    EXPECT_LT(rows.rows[5][3 * 5], 64);
    EXPECT_GT(rows.rows[5][3 * 40], 192);
}

} // namespace
