// SPDX-License-Identifier: AGPL-3.0-or-later
// pdffilter._native: the host library for Python. The calls that read,
// render or write release the interpreter lock, so that threads of one
// process work on documents at once (the filter is thread-safe). Failures
// raise the typed errors of pdffilter._errors, made from the host
// library's Error.
#include "base/result.h"
#include "host/document.h"
#include "host/dsc_comments.h"
#include "host/error.h"
#include "host/file_facts.h"
#include "host/image_files.h"
#include "host/page_deletion.h"
#include "host/page_fit.h"
#include "host/pdf_save.h"
#include "host/render_plan.h"
#include "host/spooled_input.h"
#include "python/src/dsc_dict.h"
#include "python/src/image_input.h"
#include "python/src/page_image.h"
#include "python/src/page_stream.h"
#include "python/src/page_transfer.h"
#include "python/src/saving.h"
#include <pdffilter/format_codes.h>
#include <pdffilter/pdffilter.h>
#include <pdffilter/records.h>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace py = pybind11;
using pybinding::PageImage;
using pybinding::PageStream;

namespace {

// Turns a host::Error into the Python exception that from_native builds, and leaves it set as the
// current error. It creates Python objects, so the interpreter lock must be held. The interpreter
// message goes over as bytes, because a plain string would be decoded as UTF-8 and could fail on
// other bytes.
void raiseTyped(const host::Error& error) {
    const py::object made =
        py::module_::import("pdffilter._errors")
            .attr("from_native")(error.code(), error.call(), error.page(), error.what(),
                                 error.filterWords(), py::bytes(error.interpreterMessage()));
    // The class is read off the instance, so from_native alone decides which exception type is
    // raised. PyErr_SetObject takes its own references, which lets made drop its one on return.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(made.ptr())), made.ptr());
}

// Shared by describe and the PageStream constructor, so that both fill the same load options from
// their Python arguments.
host::LoadOptions loadOptions(int32_t xDpi, int32_t yDpi, int32_t bits, bool antialias,
                              const std::string& password) {
    host::LoadOptions options;
    options.xResolution = xDpi;
    options.yResolution = yDpi;
    options.bitsPerPixel = bits;
    options.antialias = antialias;
    options.password = password;
    return options;
}

using Description = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                               int32_t, int32_t, int32_t>;

// fltInfo's result and what it filled: result, format, page, pages, width,
// height, depth, image size, resolutions.
Description describe(const std::string& path, int32_t page, int32_t xDpi, int32_t yDpi,
                     int32_t bits, const std::string& password) {
    // Zeroed first, so that a field describeInto leaves alone is reported as 0.
    FileInfo info{};
    int32_t result = 0;
    {
        // Only C++ values are used inside this block. The temporary Document is also destroyed
        // before the lock is taken again, at the end of the statement.
        const py::gil_scoped_release unlocked;
        // Antialiasing is fixed to true here, since describe has no argument for it.
        result = host::Document::open(path).describeInto(
            page, loadOptions(xDpi, yDpi, bits, true, password), info);
    }
    return {result,      info.format,       info.pageNumber, info.totalPages,  info.width,
            info.height, info.bitsPerPixel, info.imageSize,  info.xResolution, info.yResolution};
}

// The buffer of a page: RGB pixels in place of the stored blue, green, red
// (a negative step over the channels), gray and palette indexes a byte
// each, and other depths as their packed rows.
py::buffer_info pageBuffer(PageImage& image) {
    // The view points straight into the page's own pixels, so that vector must not be resized or
    // replaced while a Python view of it may exist.
    uint8_t* data = image.pixels.data();
    const auto line = static_cast<py::ssize_t>(image.bytesPerLine);
    const auto height = static_cast<py::ssize_t>(image.height);
    const auto width = static_cast<py::ssize_t>(image.width);
    if (image.bitsPerPixel == 24 || image.bitsPerPixel == 32) {
        const py::ssize_t step = image.bitsPerPixel / 8;
        // Starting at byte 2 with a channel step of -1 reads bytes 2, 1, 0 of a pixel, which are
        // red, green, blue. At 32 bits the pixel step is 4, and the fourth byte is never shown.
        // The final true makes the view read-only.
        return py::buffer_info(data + 2, 1, py::format_descriptor<uint8_t>::format(), 3,
                               {height, width, py::ssize_t{3}}, {line, step, py::ssize_t{-1}},
                               true);
    }
    // The row stride is the stored line length rather than the width, so padding at the end of a
    // line stays out of the view.
    if (image.bitsPerPixel == 8) {
        return py::buffer_info(data, 1, py::format_descriptor<uint8_t>::format(), 2,
                               {height, width}, {line, py::ssize_t{1}}, true);
    }
    // Rounds up to whole bytes: 10 pixels of 1 bit give (10 + 7) / 8 = 2 bytes per row. The unused
    // low bits of the last byte remain visible, so a caller that unpacks the bits has to cut each
    // row to the page width.
    const py::ssize_t used = (width * image.bitsPerPixel + 7) / 8;
    return py::buffer_info(data, 1, py::format_descriptor<uint8_t>::format(), 2, {height, used},
                           {line, py::ssize_t{1}}, true);
}

// Pillow's raw decoder for each mode of a page.
const char* rawModeOf(const PageImage& image) {
    switch (image.bitsPerPixel) {
    case 24:
        return "BGR";
    case 32:
        return "BGRX";
    case 1:
        return "1";
    default:
        return image.bitsPerPixel == 8 ? (image.mode() == "L" ? "L" : "P") : nullptr;
    }
}

py::object toPil(const PageImage& image) {
    const char* raw = rawModeOf(image);
    // Both tests come before Pillow is imported, so an unsupported depth is reported as such even
    // where Pillow is not installed.
    if (raw == nullptr || image.mode() == "raw") {
        throw py::value_error("a page of " + std::to_string(image.bitsPerPixel) +
                              " bits per pixel has no Pillow mode");
    }
    const py::module_ pil = py::module_::import("PIL.Image");
    // Copies the pixels into a bytes object, so the Pillow image does not depend on the page's
    // memory.
    const py::bytes pixels(reinterpret_cast<const char*>(image.pixels.data()), image.pixels.size());
    // The last two arguments belong to the raw decoder: the stored line length, which lets it skip
    // padding, and 1 for rows running from the top down.
    py::object made = pil.attr("frombytes")(image.mode(), py::make_tuple(image.width, image.height),
                                            pixels, "raw", raw, image.bytesPerLine, 1);
    if (image.mode() == "P") {
        std::string rgb;
        // Each palette entry is four bytes, blue first, and Pillow wants three, red first: 256
        // entries of 1024 bytes become 768. The bound i + 3 keeps an incomplete last entry from
        // being read.
        for (size_t i = 0; i + 3 < image.palette.size(); i += 4) {
            rgb += static_cast<char>(image.palette[i + 2]);
            rgb += static_cast<char>(image.palette[i + 1]);
            rgb += static_cast<char>(image.palette[i]);
        }
        made.attr("putpalette")(py::bytes(rgb));
    }
    made.attr("info")["dpi"] = py::make_tuple(image.xDpi, image.yDpi);
    return made;
}

// Binds the page side of the module: PageStream yields Page objects, write_page_file and
// take_page_file pass a page through a named file, and plan_shares divides page numbers among
// workers.
void bindPages(py::module_& m) {
    py::class_<PageImage>(m, "Page", py::buffer_protocol(), R"(A rendered page.

Supports the buffer protocol: numpy.asarray(page) is a view of its pixels
(height x width x 3 RGB for colour, height x width for gray, packed rows of
bits for black and white), with no copy.)")
        .def_buffer(&pageBuffer)
        .def_readonly("page", &PageImage::page, "The page number, from 1.")
        .def_readonly("width", &PageImage::width, "Pixels across.")
        .def_readonly("height", &PageImage::height, "Pixels down.")
        .def_readonly("bits_per_pixel", &PageImage::bitsPerPixel)
        .def_property_readonly(
            "dpi", [](const PageImage& p) { return std::make_pair(p.xDpi, p.yDpi); },
            "The resolution, dots per inch across and down.")
        .def_property_readonly("mode", &PageImage::mode,
                               "Pillow's name for the pixels: RGB, L, P or 1.")
        .def_property_readonly(
            "palette",
            [](const PageImage& p) {
                // A copy, so the bytes object stays valid after the page is gone. The length is
                // given explicitly because the palette contains zero bytes.
                return py::bytes(reinterpret_cast<const char*>(p.palette.data()), p.palette.size());
            },
            "256 entries of blue, green, red, 0 at 8 bits or fewer, else empty.")
        .def("to_pil", &toPil, "The page as a Pillow image (a copy), with its resolution.")
        .def("__repr__", [](const PageImage& p) {
            return "<pdffilter.Page " + std::to_string(p.page) + ": " + std::to_string(p.width) +
                   " x " + std::to_string(p.height) + " " + p.mode() + " at " +
                   std::to_string(p.xDpi) + " dpi>";
        });

    py::class_<PageStream>(m, "PageStream")
        .def(py::init([](const std::string& path, std::vector<int32_t> pages, int32_t xDpi,
                         int32_t yDpi, int32_t bits, bool gray, bool antialias,
                         const std::string& password, bool postScript, uint32_t memoryKilobytes,
                         bool cancellable) {
                 // The settings are complete before the lock is released. What follows opens the
                 // document and builds the stream from C++ values alone.
                 pybinding::StreamSettings settings;
                 settings.load = loadOptions(xDpi, yDpi, bits, antialias, password);
                 settings.pages = std::move(pages);
                 settings.postScript = postScript;
                 settings.gray = gray;
                 settings.limits.memoryKilobytes = memoryKilobytes;
                 settings.cancellable = cancellable;
                 const py::gil_scoped_release unlocked;
                 return std::make_unique<PageStream>(host::Document::open(path),
                                                     std::move(settings));
             }),
             py::arg("path"), py::arg("pages"), py::arg("xdpi"), py::arg("ydpi"), py::arg("bits"),
             py::arg("gray"), py::arg("antialias"), py::arg("password"), py::arg("postscript"),
             py::arg("memory_kilobytes") = 0, py::arg("cancellable") = false)
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__",
             [](PageStream& stream) {
                 // Declared outside the block so that the page outlives the unlocked part. Other
                 // Python threads can run while next works, including one that calls cancel or
                 // close on this stream.
                 std::optional<PageImage> page;
                 {
                     const py::gil_scoped_release unlocked;
                     page = stream.next();
                 }
                 // An empty result marks the end of the pages and becomes StopIteration, which
                 // ends a Python for loop. Failures arrive as exceptions from next instead.
                 if (!page) {
                     throw py::stop_iteration();
                 }
                 // Moved, so that the pixels are not copied on their way into the Python object.
                 return std::move(*page);
             })
        .def("close", &PageStream::close, py::call_guard<py::gil_scoped_release>())
        .def("cancel", &PageStream::cancel, py::call_guard<py::gil_scoped_release>());

    m.def(
        "write_page_file",
        [](const PageImage& page, const std::string& name) {
            // The call guard keeps the lock released for this whole body, so nothing here may
            // touch a Python object. The host::Error is a plain C++ exception: the guard is
            // unwound first, and the translator then runs with the lock held.
            if (!pybinding::writePageFile(name, page)) {
                throw host::Error(kResultWriteFailed.code(), "write", {}, page.page,
                                  "page " + std::to_string(page.page) +
                                      " could not be handed back from its worker");
            }
        },
        py::arg("page"), py::arg("name"), py::call_guard<py::gil_scoped_release>());
    // The guard covers only the C++ call. The returned page is turned into a Python object after
    // the lock is held again.
    m.def("take_page_file", &pybinding::takePageFile, py::arg("name"),
          py::call_guard<py::gil_scoped_release>());
    m.def(
        "plan_shares",
        [](const std::vector<int32_t>& pages, bool postScript, int32_t workers) {
            // planShares wants a resolution for each page, but Python passes none, so three pages
            // get three default entries. The plan then rests on the page numbers, the postscript
            // flag and the number of workers.
            const std::vector<host::PageResolution> resolutions(pages.size());
            std::vector<std::pair<std::vector<int32_t>, int32_t>> shares;
            for (const host::WorkerShare& share :
                 host::planShares(pages, resolutions, postScript, workers)) {
                // Python receives each share as a pair: its list of pages and the count from
                // pagesInterpreted, which depends on the postscript flag as well.
                shares.emplace_back(share.pages, host::pagesInterpreted(share, postScript));
            }
            return shares;
        },
        py::arg("pages"), py::arg("postscript"), py::arg("workers"));
}

// Binds the saving side. Python fills a SaveSettings object and passes it to save_images together
// with a list whose items are Bitmap objects or path strings. The parse functions turn text into
// the pairs that page_size and border accept.
void bindSaving(py::module_& m) {
    // No constructor is bound, so Python gets a Bitmap from bitmap_from_array.
    py::class_<host::Bitmap>(m, "Bitmap")
        .def_property_readonly("width", &host::Bitmap::width)
        .def_property_readonly("height", &host::Bitmap::height)
        .def_property_readonly("bits_per_pixel", &host::Bitmap::bitsPerPixel);
    // Has no call guard because it reads a Python buffer, which needs the interpreter lock.
    m.def("bitmap_from_array", &pybinding::bitmapFromArray, py::arg("pixels"), py::arg("xdpi"),
          py::arg("ydpi"));

    py::enum_<host::Placement>(m, "Placement")
        .value("NEW_FILE", host::Placement::NewFile)
        .value("APPEND", host::Placement::Append)
        .value("INSERT", host::Placement::Insert)
        .value("REPLACE", host::Placement::Replace);
    py::enum_<host::TextEncoding>(m, "TextEncoding")
        .value("BINARY", host::TextEncoding::Binary)
        .value("ASCII85", host::TextEncoding::Ascii85)
        .value("ASCIIHEX", host::TextEncoding::AsciiHex);
    py::class_<host::SaveSettings>(m, "SaveSettings")
        .def(py::init<>())
        .def_readwrite("format", &host::SaveSettings::format)
        .def_readwrite("bits", &host::SaveSettings::bits)
        .def_readwrite("quality", &host::SaveSettings::quality)
        .def_readwrite("text", &host::SaveSettings::text)
        .def_readwrite("kernel_compress", &host::SaveSettings::kernelCompress)
        .def_readwrite("dpi", &host::SaveSettings::dpi)
        .def_property(
            "page_size",
            [](const host::SaveSettings& s) -> std::optional<std::pair<double, double>> {
                if (!s.pageSize) {
                    return std::nullopt;
                }
                return std::make_pair(s.pageSize->width, s.pageSize->height);
            },
            [](host::SaveSettings& s, std::optional<std::pair<double, double>> size) {
                if (size) {
                    s.pageSize = host::PageSize{size->first, size->second};
                } else {
                    s.pageSize.reset();
                }
            })
        .def_property(
            "fit",
            [](const host::SaveSettings& s) {
                // The names must match what parsePageFit accepts, or a value read from one object
                // could not be assigned to another. A further PageFit value would read as "into"
                // until it gets a case here.
                return s.fit == host::PageFit::Fill    ? "fill"
                       : s.fit == host::PageFit::Exact ? "exact"
                                                       : "into";
            },
            [](host::SaveSettings& s, const std::string& text) {
                // parsePageFit writes into s.fit itself and returns a message that is empty on
                // success; any other message becomes a ValueError.
                if (const std::string problem = host::parsePageFit(text, s.fit); !problem.empty()) {
                    throw py::value_error(problem);
                }
            })
        .def_property(
            "border",
            [](const host::SaveSettings& s) -> std::optional<std::pair<double, double>> {
                if (!s.border) {
                    return std::nullopt;
                }
                // Python sees a border as (height, width), while PageSize is built width first, so
                // getter and setter both swap. Assigning (10, 20) stores height 10 and width 20,
                // and reading gives (10, 20) back.
                return std::make_pair(s.border->height, s.border->width);
            },
            [](host::SaveSettings& s, std::optional<std::pair<double, double>> border) {
                if (border) {
                    s.border = host::PageSize{border->second, border->first};
                } else {
                    s.border.reset();
                }
            })
        .def_readwrite("user_password", &host::SaveSettings::userPassword)
        .def_readwrite("owner_password", &host::SaveSettings::ownerPassword)
        .def_readwrite("use_128_bit_key", &host::SaveSettings::use128BitKey)
        .def_readwrite("key_size_given", &host::SaveSettings::keySizeGiven)
        .def_readwrite("permissions", &host::SaveSettings::permissions)
        .def_readwrite("placement", &host::SaveSettings::placement)
        .def_readwrite("placement_page", &host::SaveSettings::placementPage);

    m.def(
        "save_images",
        [](const std::string& target, const py::list& images, const std::vector<std::string>& names,
           const host::SaveSettings& settings) {
            // The whole list is converted before anything is saved, so an item of the wrong type
            // fails the call before saveSources has begun.
            std::vector<pybinding::SaveSource> sources;
            for (size_t i = 0; i < images.size(); ++i) {
                const py::handle item = images[i];
                pybinding::SaveSource source;
                // The list of names may be shorter than the images: a third image without a name
                // is shown as "image 3".
                source.shownName = i < names.size() ? names[i] : "image " + std::to_string(i + 1);
                if (py::isinstance<host::Bitmap>(item)) {
                    // Stores a pointer, not a copy. The Bitmap still belongs to its Python object,
                    // so the items have to stay in the list until the save has returned.
                    source.image = &item.cast<host::Bitmap&>();
                } else {
                    // Whatever is not a Bitmap must convert to a string; otherwise the cast
                    // throws.
                    source.image = item.cast<std::string>();
                }
                sources.push_back(std::move(source));
            }
            // Released only after the loop, which reads Python objects. From here on the work uses
            // the C++ sources and the settings object, which must not be changed from another
            // thread during the save.
            const py::gil_scoped_release unlocked;
            pybinding::saveSources(target, sources, settings);
        },
        py::arg("target"), py::arg("images"), py::arg("names"), py::arg("settings"));

    py::class_<host::SpooledInput>(m, "SpooledBytes")
        .def(py::init([](const py::bytes& data) {
                 // A view into the bytes object, with no copy. It holds while the lock is released
                 // because Python bytes never change and the argument keeps the object alive
                 // during the call.
                 const std::string_view bytes = data;
                 auto spooled = std::make_unique<host::SpooledInput>();
                 std::string message;
                 // The outcome is carried out of the unlocked block, so the error below is made
                 // with the lock held. The unique_ptr drops the half-made object when that error
                 // is thrown.
                 bool made = false;
                 {
                     const py::gil_scoped_release unlocked;
                     made = spooled->spoolBytes(bytes.data(), bytes.size(), &message);
                 }
                 if (!made) {
                     // Page 0 is passed because the failure concerns no particular page.
                     throw host::Error(kResultNoTemporaryCopy.code(), "spoolBytes", {}, 0,
                                       "cannot keep the bytes in a temporary file: " + message);
                 }
                 return spooled;
             }),
             py::arg("data"))
        .def_property_readonly("name", &host::SpooledInput::name);

    m.def("image_page_count", &host::imagePageCount, py::arg("path"),
          py::call_guard<py::gil_scoped_release>());
    m.def("delete_pages", &pybinding::deletePagesWhole, py::arg("path"), py::arg("pages"),
          py::arg("password"), py::call_guard<py::gil_scoped_release>());
    m.def(
        "parse_page_size",
        [](const std::string& text) {
            host::PageSize size;
            // Same contract as parsePageFit: an empty message means that size has been filled, so
            // it is read only after this test.
            if (const std::string problem = host::parsePageSize(text, size); !problem.empty()) {
                throw py::value_error(problem);
            }
            return std::make_pair(size.width, size.height);
        },
        py::arg("text"));
    m.def(
        "parse_border",
        [](const std::string& text) {
            host::PageSize border;
            if (const std::string problem = host::parseBorder(text, border); !problem.empty()) {
                throw py::value_error(problem);
            }
            // Height comes first, as in the border property of SaveSettings, so the result can be
            // assigned there unchanged.
            return std::make_pair(border.height, border.width);
        },
        py::arg("text"));
}

// Publishes the C++ constants as module attributes, so that the Python code need not repeat their
// numbers.
void bindConstants(py::module_& m) {
    m.attr("FORMAT_PDF") = int32_t{kFormatPdf};
    m.attr("FORMAT_POSTSCRIPT") = int32_t{kFormatPostScript};
    m.attr("FORMAT_EPS") = int32_t{kFormatEps};
    // Maps the compression names used in Python to the kernel's save codes. Names must be unique,
    // since a repeated one would silently replace the earlier entry in the dict.
    const std::pair<const char*, int32_t> formats[] = {
        {"none", kSaveFormatUncompressed},  {"g3", kSaveFormatFaxG3},
        {"g3-2d", kSaveFormatFaxG3D2},      {"g4", kSaveFormatFaxG4},
        {"jpeg-baseline", kSaveFormatJpeg}, {"jpeg-progressive", kSaveFormatJpeg1},
        {"jpeg-444", kSaveFormatJpeg2},     {"lzw", kSaveFormatLzw},
        {"jbig2", kSaveFormatJbig2},
    };
    py::dict compressions;
    for (const auto& [name, code] : formats) {
        compressions[name] = code;
    }
    m.attr("COMPRESSIONS") = compressions;
    const std::pair<const char*, int32_t> permissions[] = {
        {"PRINT", host::kPermitPrint},          {"MODIFY", host::kPermitModify},
        {"EXTRACT", host::kPermitExtract},      {"ANNOTATE", host::kPermitAnnotate},
        {"FILL_FORMS", host::kPermitFillForms}, {"ACCESSIBILITY", host::kPermitAccessibility},
        {"ASSEMBLE", host::kPermitAssemble},    {"PRINT_HIGH", host::kPermitPrintHigh},
    };
    py::dict permissionBits;
    for (const auto& [name, bit] : permissions) {
        permissionBits[name] = bit;
    }
    m.attr("PERMISSIONS") = permissionBits;
    // One less than the size of the password field, leaving room for the terminating zero: a field
    // of 16 bytes would allow 15. Taking it from the field keeps the limit right if its size
    // changes.
    m.attr("MAX_READ_PASSWORD") = static_cast<int32_t>(sizeof(RenderOptions::password) - 1);
    m.attr("MAX_SAVE_PASSWORD") = host::kMaxSavePassword;
    py::dict codes;
    // Only the codes listed here can be looked up by name in RESULTS. A new result code needs its
    // own entry.
    const std::pair<const char*, int32_t> named[] = {
        {"OK", kResultOk.code()},
        {"NO_MEMORY", kResultNoMemory.code()},
        {"READ_FAILED", kResultReadFailed.code()},
        {"NOT_OUR_FORMAT", kResultNotOurFormat.code()},
        {"CANNOT_OPEN", kResultCannotOpen.code()},
        {"INVALID_REQUEST", kResultInvalidRequest.code()},
        {"CANNOT_CREATE", kResultCannotCreate.code()},
        {"PASSWORD_REQUIRED", kResultPasswordRequired.code()},
        {"WRONG_PASSWORD", kResultWrongPassword.code()},
        {"NOT_OWN_FILE", kResultNotOwnFile.code()},
        {"DAMAGED", kResultDamaged.code()},
        {"LOAD_STOPPED", kResultLoadStopped.code()},
        {"TARGET_BUSY", kResultTargetBusy.code()},
    };
    for (const auto& [name, code] : named) {
        codes[name] = code;
    }
    m.attr("RESULTS") = codes;
}

} // namespace

PYBIND11_MODULE(_native, m) {
    m.doc() = "The pdffilter host library: documents, pages, images and PDF saving.";
    // Catches host::Error alone. Any other exception leaves the rethrow and passes to pybind11's
    // remaining translators, so value_error still becomes ValueError and stop_iteration
    // StopIteration.
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) {
                std::rethrow_exception(thrown);
            }
        } catch (const host::Error& error) {
            raiseTyped(error);
        }
    });

    // Needs no call guard, since describe releases the lock itself around the file work.
    m.def("describe", &describe, py::arg("path"), py::arg("page"), py::arg("xdpi"), py::arg("ydpi"),
          py::arg("bits"), py::arg("password"));
    m.def(
        "file_facts",
        [](const std::string& path) {
            // The later tests run only on a file with a PDF signature; anything else gives (False,
            // False, False) without them.
            const bool pdf = host::hasPdfSignature(path.c_str());
            return std::make_tuple(pdf, pdf && host::hasEncryptEntry(path.c_str()),
                                   pdf && host::isOwnFileOnDisk(path.c_str()));
        },
        py::arg("path"), py::call_guard<py::gil_scoped_release>());
    m.def(
        "dsc",
        [](const std::string& path, bool wholeFile) {
            // The optional lets the comments be read inside the unlocked block and still exist
            // after it. dscDict builds Python objects, so it has to wait until the lock is held
            // again, and it needs the comments alive while it copies their values.
            std::optional<host::DscComments> comments;
            {
                const py::gil_scoped_release unlocked;
                comments.emplace(host::readDscComments(path, wholeFile));
            }
            return pybinding::dscDict(comments->document());
        },
        py::arg("path"), py::arg("whole_file"));
    m.def(
        "result_text", [](int32_t code) { return std::string(pdffilterResultText(code)); },
        py::arg("code"));
    bindPages(m);
    bindSaving(m);
    bindConstants(m);
}
