// SPDX-License-Identifier: AGPL-3.0-or-later
// pdffilter save end to end, as a user runs it: image files in, PDF files
// out, checked by qpdf and pdfinfo. One table of command lines with the
// page sizes, compressions, encryption and messages each must give.
#include "base/result.h"
#include "kernel/images/image_files.h"
#include "save_fixture.h"
#include "support/test_support.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>
#include <pdffilter/records.h>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

// Runs the built pdffilter program through the shell and judges it by exit status, messages and
// the files it leaves. The helpers create small images with known sizes and resolutions, so the
// page size of each PDF can be worked out by hand; qpdf, pdfinfo and, in places, mutool then read
// the result. The fixture gives each test its own scratch folder and skips it when qpdf or pdfinfo
// is missing. Apart from sharing these helpers the tests are independent of one another.
constexpr int kExitFailure = 1;
// Given for command lines that cannot be accepted, including a password source that cannot be
// read; images or outputs that fail give kExitFailure.
constexpr int kExitUsage = 2;

// The path goes unquoted into shell command lines, so it must not contain blanks.
std::string pdffilter() {
    return buildBinFolder() + "/pdffilter";
}

// A 40 x 30 image of the given depth; resolution 0 writes none.
std::string makeImage(const ScratchFolder& folder, const char* name, int32_t bits,
                      int32_t resolution = 0, int32_t width = 40) {
    KernelBitmap bitmap{};
    // EXPECT is used because GoogleTest's ASSERT macros return without a value, which a function
    // returning a string cannot do. The height is fixed at 30, and the page sizes expected below
    // build on it.
    EXPECT_EQ(kernelBitmapCreate(&bitmap, width, 30, bits, 1), kResultOk);
    writertest::fillPattern(bitmap);
    bitmap.xResolution = resolution;
    bitmap.yResolution = resolution;
    const std::string path = folder.file(name);
    // The call gets just the path and the bitmap, so the ending of the name is what tells the file
    // format.
    EXPECT_EQ(kernelImageWrite(path.c_str(), &bitmap), kResultOk);
    kernelBitmapFree(&bitmap);
    return path;
}

// Building the string from a range keeps zero bytes, so a search also reaches text that lies
// behind binary streams.
std::string pdfText(const std::string& path) {
    const Bytes bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

class SaveCommand : public ::testing::Test {
  protected:
    // A skip in SetUp keeps the test body from running.
    void SetUp() override {
        if (!haveProgram("qpdf") || !haveProgram("pdfinfo")) {
            GTEST_SKIP() << "qpdf or pdfinfo missing";
        }
    }
    // GoogleTest makes a new fixture object for each test, so equal names such as out.pdf in
    // different tests do not meet.
    ScratchFolder folder;
};

TEST_F(SaveCommand, CommandLinesGiveTheirFiles) {
    const std::string png = makeImage(folder, "in.png", 24);
    const std::string png144 = makeImage(folder, "in144.png", 24, 144);
    // 600 x 30 pixels is much wider than any page asked for below, so fitting it has to scale it
    // and leave space above and below.
    const std::string photo = makeImage(folder, "photo.png", 24, 100, 600);
    const std::string pixel = makeImage(folder, "pixel.png", 24, 0, 1);
    const std::string gray = makeImage(folder, "gray.png", 8, 72);
    const std::string pbm = makeImage(folder, "in.pbm", 1);
    const std::string tif = makeImage(folder, "in.tif", 1, 300, 300);
    const std::string jpg = makeImage(folder, "in.jpg", 24, 72);
    // The line break is not part of the password: the case that uses this file is opened with
    // "from-file".
    writeFile(folder.file("pw.txt"), std::string("from-file\n"));
    // Child processes inherit the variable, which is how the command under test gets to see it.
    setenv("SAVE_TEST_PASSWORD", "from-env", 1);
    // Page sizes follow from pixels * 72 / dpi, rounded up when no page size is given: in.tif is
    // 300 x 30 at 300 dpi, so 72 x 7.2 points become 72 x 8. A border is added on both sides: 600
    // x 30 at 72 dpi with --border 10 gives 620 x 50. Named page sizes go to the nearest point
    // instead, so 100 mm (283.46) is 283 and 50 mm (141.73) is 142.
    struct Case {
        std::string arguments;
        // Stays empty for files with an owner password alone, which open without one.
        std::string password;   // opens the file
        std::string pageSize;   // pdfinfo's "Page size:" in points
        std::string filter;     // in the image's dictionary; "" for none
        // An empty value is a check too: qpdf must then say that the file is not encrypted.
        std::string encryption; // in qpdf --show-encryption, "" for none
        // An empty value demands that stderr stays completely empty, so a new warning in a plain
        // save breaks these cases.
        std::string message;    // on stderr; "" for none
    } cases[] = {
        // No resolution in the file: 96 dpi, as img2pdf takes it (30 x 22.5,
        // rounded up to whole points).
        {png, "", "30 x 23", "/LZWDecode", "", ""},
        // The file's own resolution (PNG pHYs, TIFF, JPEG density).
        {png144, "", "20 x 15", "/LZWDecode", "", ""},
        {tif, "", "72 x 8", "/CCITTFaxDecode", "", ""},
        {jpg, "", "40 x 30", "/DCTDecode", "", ""},
        {gray, "", "40 x 30", "/LZWDecode", "", ""},
        // --dpi alone takes effect, in decimal ("0100" is not octal).
        {png + " --dpi 0144", "", "20 x 15", "/LZWDecode", "", ""},
        {pbm + " --dpi 72", "", "40 x 30", "/CCITTFaxDecode", "", ""},
        {png + " --dpi=72 --compress=none --ascii85", "", "40 x 30", "/ASCII85Decode", "", ""},
        {png + " --dpi 72 --compress jpeg-444 --quality 90", "", "40 x 30", "/DCTDecode", "", ""},
        {png + " --dpi 72 --compress jpeg-1", "", "40 x 30", "/DCTDecode", "", ""},
        // Fitted into a page of the size asked for, in the nearest whole
        // points (A4's 595.28 x 841.89 is 595 x 842), in every fit, with a
        // border, turned, and for a picture one pixel wide at 96 dpi.
        {photo + " --pagesize A4", "", "595 x 842", "/LZWDecode", "", ""},
        {photo + " --pagesize=letter", "", "612 x 792", "/LZWDecode", "", ""},
        {photo + " --pagesize 100mmx50mm", "", "283 x 142", "/LZWDecode", "", ""},
        {photo + " --pagesize A5^T --fit fill", "", "595 x 420", "/LZWDecode", "", ""},
        {photo + " --pagesize A3 --fit exact", "", "842 x 1191", "/LZWDecode", "", ""},
        {photo + " --pagesize Legal --border 1in:20mm", "", "612 x 1008", "/LZWDecode", "", ""},
        {pixel + " --pagesize A4", "", "595 x 842", "/LZWDecode", "", ""},
        {photo + " --dpi 72 --border 10", "", "620 x 50", "/LZWDecode", "", ""},
        {png + " --compress g4", "", "30 x 23", "/CCITTFaxDecode", "",
         "reduced to black and white"},
        {pbm + " --compress jbig2", "", "30 x 23", "/JBIG2Decode", "", ""},
        // Encryption: 128 bits and every permission unless restricted.
        {pbm + " --user-password pw", "pw", "30 x 23", "/CCITTFaxDecode", "R = 3",
         "RC4, which is weak"},
        {pbm + " --user-password pw --key 40 --print low --extract n", "pw", "30 x 23",
         "/CCITTFaxDecode", "extract for any purpose: not allowed", "RC4"},
        {png + " --user-password-file " + folder.file("pw.txt") + " --print none", "from-file",
         "30 x 23", "/LZWDecode", "print low resolution: not allowed", "RC4"},
        {png + " --owner-password-env SAVE_TEST_PASSWORD --permissions 4", "", "30 x 23",
         "/LZWDecode", "modify other: not allowed", "RC4"},
        {png + " -q --owner-password o", "", "30 x 23", "/LZWDecode",
         "print high resolution: allowed", ""},
    };
    for (const Case& c : cases) {
        const std::string out = folder.file("out.pdf");
        // The name is reused by all cases; removing the file first makes sure the checks below
        // read what this command wrote.
        std::filesystem::remove(out);
        std::string err;
        // The order of the redirections matters: stderr goes to the captured output first, and
        // then stdout is discarded. The other way round both would be lost.
        ASSERT_EQ(
            runCommand(pdffilter() + " save " + c.arguments + " -o " + out + " 2>&1 >/dev/null",
                       &err),
            0)
            << c.arguments << ": " << err;
        if (c.message.empty()) {
            EXPECT_EQ(err, "") << c.arguments;
        } else {
            EXPECT_NE(err.find(c.message), std::string::npos) << c.arguments << ": " << err;
        }
        std::string text;
        // The quotes keep an empty password as an argument of its own.
        EXPECT_EQ(runCommand("qpdf --password='" + c.password + "' --check " + out, &text), 0)
            << c.arguments << ": " << text;
        EXPECT_EQ(runCommand("pdfinfo -upw '" + c.password + "' " + out + " 2>/dev/null", &text),
                  0);
        EXPECT_NE(text.find("Page size:       " + c.pageSize + " pts"), std::string::npos)
            << c.arguments << ": " << text;
        if (!c.filter.empty()) {
            // A plain text search works because the image's dictionary stands uncompressed in the
            // file.
            EXPECT_NE(pdfText(out).find(c.filter), std::string::npos) << c.arguments;
        }
        text.clear();
        EXPECT_EQ(
            runCommand("qpdf --password='" + c.password + "' --show-encryption " + out, &text), 0);
        if (c.encryption.empty()) {
            EXPECT_NE(text.find("File is not encrypted"), std::string::npos) << c.arguments;
        } else {
            EXPECT_NE(text.find(c.encryption), std::string::npos) << c.arguments << ": " << text;
        }
    }
    unsetenv("SAVE_TEST_PASSWORD");
}

// At 72 dpi a pixel is a point, so the widths 40, 50, 60 and 70 tell which image each page came
// from. Three of them reach the command inside one TIFF and the last as a separate PNG, which also
// shows that counting goes on across input files.
TEST_F(SaveCommand, EveryPageOfAMultiPageTiffInOrder) {
    if (!haveProgram("tiffcp")) {
        GTEST_SKIP() << "tiffcp missing";
    }
    const std::string a = makeImage(folder, "a.tif", 1, 72, 40);
    const std::string b = makeImage(folder, "b.tif", 8, 72, 50);
    const std::string c = makeImage(folder, "c.tif", 24, 72, 60);
    const std::string all = folder.file("all.tif");
    ASSERT_EQ(runCommand("tiffcp " + a + " " + b + " " + c + " " + all), 0);
    const std::string out = folder.file("out.pdf");
    const std::string png = makeImage(folder, "last.png", 24, 72, 70);
    ASSERT_EQ(runCommand(pdffilter() + " save " + all + " " + png + " -o " + out), 0);
    std::string text;
    // A page range makes pdfinfo print one size line per page; 9 is simply beyond the last page.
    ASSERT_EQ(runCommand("pdfinfo -f 1 -l 9 " + out, &text), 0);
    EXPECT_NE(text.find("Pages:           4"), std::string::npos) << text;
    for (const char* line : {"Page    1 size:  40 x 30", "Page    2 size:  50 x 30",
                             "Page    3 size:  60 x 30", "Page    4 size:  70 x 30"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    const std::string pdf = pdfText(out);
    // The 1-bit page and the deeper ones get different compressions within one document.
    EXPECT_NE(pdf.find("/CCITTFaxDecode"), std::string::npos);
    EXPECT_NE(pdf.find("/LZWDecode"), std::string::npos);
}

// Several images into a new file: one part written in one pass (a JPEG
// file's bytes kept as they are), which a later insert takes as its own; an
// image that fails leaves the earlier file as it was.
TEST_F(SaveCommand, SeveralImagesMakeOneFileInOnePass) {
    const std::string a = makeImage(folder, "a.png", 24, 72, 40);
    const std::string b = makeImage(folder, "b.jpg", 24, 72, 50);
    const std::string c = makeImage(folder, "c.png", 1, 72, 60);
    const std::string out = folder.file("out.pdf");
    ASSERT_EQ(runCommand(pdffilter() + " save -q " + a + " " + b + " " + c + " -o " + out), 0);
    const std::string pdf = pdfText(out);
    // The first and the last occurrence being the same rules out a second trailer, which an
    // appended part would bring along.
    EXPECT_EQ(pdf.find("trailer"), pdf.rfind("trailer"));
    const Bytes jpeg = readFile(b);
    // Finding the whole JPEG file as one run of bytes shows that it was neither decoded and
    // compressed again nor given a text encoding.
    EXPECT_NE(pdf.find(std::string(jpeg.begin(), jpeg.end())), std::string::npos);
    const std::string d = makeImage(folder, "d.png", 8, 72, 70);
    // The new page becomes page 2 and pushes the former pages 2 and 3 back, so the widths read 40,
    // 70, 50, 60.
    ASSERT_EQ(runCommand(pdffilter() + " save -q " + d + " --insert 2 -o " + out), 0);
    std::string text;
    EXPECT_EQ(runCommand("qpdf --check " + out + " 2>&1", &text), 0) << text;
    ASSERT_EQ(runCommand("pdfinfo -f 1 -l 9 " + out, &text), 0);
    for (const char* line :
         {"Pages:           4", "Page    1 size:  40 x 30", "Page    2 size:  70 x 30",
          "Page    3 size:  50 x 30", "Page    4 size:  60 x 30"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    const Bytes before = readFile(out);
    const std::string bad = folder.file("bad.png");
    // The eight signature bytes are right, so the file is taken for a PNG and fails as damaged,
    // not as an unknown type. The length 16 is those 8 plus the 8 of " damaged".
    writeFile(bad, std::string("\x89PNG\r\n\x1a\n damaged", 16));
    // The good image comes first, so the failure appears after the command has accepted part of
    // its input; even then the earlier output must stay identical byte for byte.
    EXPECT_EQ(runCommand(pdffilter() + " save -q " + a + " " + bad + " -o " + out + " 2>&1", &text),
              kExitFailure);
    EXPECT_NE(text.find("the image is damaged"), std::string::npos) << text;
    EXPECT_EQ(readFile(out), before);
}

// A 1-bit image of an odd width fitted on a wider page: centred on white
// (by whole bytes), its last byte's spare bits white too.
TEST_F(SaveCommand, FittedImageSitsOnWhite) {
    if (!haveProgram("mutool")) {
        GTEST_SKIP() << "mutool missing";
    }
    KernelBitmap bitmap{};
    // 13 pixels take two bytes at one bit each, leaving 3 spare bits that would show as a black
    // edge if they were treated as pixels.
    ASSERT_EQ(kernelBitmapCreate(&bitmap, 13, 10, 1, 1), kResultOk);
    for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 13; ++x) {
            kernelBitmapSetPixel(&bitmap, x, y, 0); // black
        }
    }
    bitmap.xResolution = 72;
    bitmap.yResolution = 72;
    const std::string pbm = folder.file("black.pbm");
    ASSERT_EQ(kernelImageWrite(pbm.c_str(), &bitmap), kResultOk);
    kernelBitmapFree(&bitmap);
    const std::string out = folder.file("fit.pdf");
    ASSERT_EQ(runCommand(pdffilter() + " save " + pbm + " --dpi 72 --pagesize 40x10pt -o " + out),
              0);
    // MuPDF draws image edges without smoothing them.
    ASSERT_EQ(runCommand("mutool draw -q -r 72 -c gray -o " + folder.file("fit.pgm") + " " + out),
              0);
    const Bytes pgm = readFile(folder.file("fit.pgm"));
    const std::string header = "P5\n40 10\n255\n";
    // The gray picture has one byte per pixel, 40 * 10 in all, after its header. The size is
    // checked first because the code below indexes into it.
    ASSERT_GE(pgm.size(), header.size() + 400);
    ASSERT_EQ(std::string(pgm.begin(), pgm.begin() + static_cast<long>(header.size())), header);
    std::string row;
    for (int x = 0; x < 40; ++x) {
        // Picks row 5, from the middle of the picture, and turns it into text, so a failure shows
        // at once where the image landed.
        row += pgm[header.size() + 5 * 40 + static_cast<size_t>(x)] < 128 ? '#' : '.';
    }
    // Exact centring would leave (40 - 13) / 2 = 13.5 pixels on the left; going down to a whole
    // byte makes it 8, followed by 13 black pixels and 19 white ones.
    EXPECT_EQ(row, "........#############...................");
    // Counting pure black over the whole picture covers the other nine rows and would also notice
    // edges that came out gray.
    EXPECT_EQ(std::count(pgm.begin() + static_cast<long>(header.size()), pgm.end(), 0), 130)
        << "13 x 10 black pixels";
}

TEST_F(SaveCommand, RefusalsSayWhatIsWrong) {
    const std::string png = makeImage(folder, "in.png", 24);
    // The explicit length keeps the zero bytes, at which a string made from the literal alone
    // would end.
    writeFile(folder.file("anim.gif"), std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13));
    writeFile(folder.file("pic.bmp"), std::string("BM\x3a\x00\x00\x00\x00\x00", 8));
    writeFile(folder.file("notes.txt"), std::string("a shopping list\nmilk\n"));
    writeFile(folder.file("doc.pdf"), std::string("%PDF-1.4\n%\xe2\xe3\n"));
    writeFile(folder.file("bad.png"), std::string("\x89PNG\r\n\x1a\n damaged", 16));
    const std::string out = folder.file("out.pdf");
    // message is a part of the expected text, so wording around it can change freely; status keeps
    // wrong usage apart from a failing file.
    struct Case {
        std::string arguments;
        int status;
        const char* message;
    } cases[] = {
        {folder.file("anim.gif"), kExitFailure, "the image is damaged"},
        {folder.file("pic.bmp"), kExitFailure, "this is a BMP image"},
        {folder.file("notes.txt"), kExitFailure, "this is text"},
        {folder.file("doc.pdf"), kExitFailure, "this is a PDF document"},
        {folder.file("bad.png"), kExitFailure, "the image is damaged"},
        {folder.file("missing.png"), kExitFailure, "No such file or directory"},
        {png + " --bits 16", kExitUsage, "--bits takes 1, 2, 4, 8 or 24"},
        {"-v " + png + " --compress jpeg --bits 1", kExitFailure, "(fltSavePages gave -13)"},
        {png + " --compress zip", kExitUsage, "unknown compression zip"},
        {png + " --frobnicate", kExitUsage, "unknown option --frobnicate"},
        {png + " -Z", kExitUsage, "unknown option -Z"},
        {png + " --user x", kExitUsage, "ambiguous option --user (--user-password, "},
        {png + " --pagesize B9", kExitUsage, "--pagesize takes A3, A4, A5, Letter"},
        {png + " --pagesize 0x10in", kExitUsage, "--pagesize takes"},
        {folder.path().string(), kExitFailure, "this is a folder, not an image"},
        {png + " --dpi 0", kExitUsage, "--dpi needs a whole number from 1 to 65535"},
        {png + " --dpi 1e3", kExitUsage, "--dpi needs a whole number"},
        {png + " --dpi", kExitUsage, "--dpi needs a value"},
        {png + " --quality 101", kExitUsage, "--quality needs a whole number from 5 to 100"},
        {png + " --key 128", kExitUsage, "--key needs a password"},
        {png + " --print low", kExitUsage, "permissions need a password"},
        {png + " --permissions 4", kExitUsage, "permissions need a password"},
        {png + " --modify maybe --user-password u", kExitUsage, "--modify takes y or n"},
        {png + " --user-password-env SAVE_TEST_UNSET_VARIABLE", kExitUsage,
         "SAVE_TEST_UNSET_VARIABLE is not set"},
        {png + " --user-password-file " + folder.file("none.txt"), kExitUsage,
         "cannot read the password file"},
    };
    // -o comes before the case's arguments, so a case may end with an option that lacks its value,
    // such as "--dpi".
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(runCommand(pdffilter() + " save -o " + out + " " + c.arguments + " 2>&1", &text),
                  c.status)
            << c.arguments;
        EXPECT_NE(text.find(c.message), std::string::npos) << c.arguments << ": " << text;
        // This also covers the following case: since none may leave a file, out.pdf needs no
        // removal in between.
        EXPECT_FALSE(std::filesystem::exists(out)) << c.arguments;
    }
    // An output that cannot be created says why.
    std::string why;
    EXPECT_EQ(
        runCommand(pdffilter() + " save " + png + " -o /nonexistent-folder/out.pdf 2>&1", &why),
        kExitFailure);
    EXPECT_NE(
        why.find("the file cannot be created: /nonexistent-folder: No such file or directory"),
        std::string::npos)
        << why;
    // Without -o, and --help on stdout with status 0.
    std::string text;
    EXPECT_EQ(runCommand(pdffilter() + " save " + png + " 2>&1", &text), kExitUsage);
    EXPECT_NE(text.find("no output file"), std::string::npos) << text;
    text.clear();
    // stderr is discarded, so the usage text can be found just when it went to stdout.
    EXPECT_EQ(runCommand(pdffilter() + " save --help 2>/dev/null", &text), 0);
    EXPECT_NE(text.find("usage: pdffilter save"), std::string::npos);
    // "--" ends the options: a file may be called "-x.png".
    std::filesystem::copy_file(png, folder.file("-x.png"));
    // The command changes into the folder so that the argument itself starts with a dash; a full
    // path would start with a slash and prove nothing about "--".
    EXPECT_EQ(runCommand("cd " + folder.path().string() + " && " + pdffilter() +
                         " save -o out.pdf -- -x.png"),
              0);
}

// "-o -" writes the PDF to standard output, and a device or a named pipe
// receives the bytes in place: the device or pipe stays what it was, and no
// temporary file is left behind.
TEST_F(SaveCommand, StandardOutputDevicesAndPipes) {
    const std::string png = makeImage(folder, "in.png", 24, 72);
    const std::string temporary = folder.file("tmp");
    std::filesystem::create_directory(temporary);
    // TMPDIR is set for this one command and points to an otherwise unused folder, so anything
    // left in it was left by the program.
    const std::string save = "TMPDIR=" + temporary + " " + pdffilter() + " save -q " + png;
    const std::string piped = folder.file("piped.pdf");
    std::string text;
    // The shell reports the status of cat, not of the save; a failed save would show in the qpdf
    // check that follows.
    ASSERT_EQ(runCommand(save + " -o - | cat > " + piped), 0);
    EXPECT_EQ(runCommand("qpdf --check " + piped, &text), 0) << text;

    const std::string pipe = folder.file("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string fromPipe = folder.file("from-pipe.pdf");
    // Opening a named pipe for writing blocks until somebody reads, so the save runs in the
    // background while cat drains the pipe. "wait $!" then makes the status of the save the status
    // of the whole line.
    ASSERT_EQ(runCommand(save + " -o " + pipe + " & cat " + pipe + " > " + fromPipe + "; wait $!"),
              0);
    text.clear();
    EXPECT_EQ(runCommand("qpdf --check " + fromPipe, &text), 0) << text;
    // Writing to a temporary file and renaming it over the target would have turned the pipe into
    // a regular file.
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));

    ASSERT_EQ(runCommand(save + " -o /dev/null"), 0);
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    EXPECT_TRUE(std::filesystem::is_empty(temporary));

    text.clear();
    EXPECT_EQ(runCommand(save + " --append -o - 2>&1", &text), kExitUsage);
    EXPECT_NE(text.find("-o cannot name standard output"), std::string::npos) << text;

    // save - reads one image from standard input, a pipe included, and
    // once only; the spooled copy leaves nothing behind.
    const std::string fromInput = folder.file("from-input.pdf");
    // The prefix is kept without an image, so it can stand behind a pipe: the TMPDIR setting
    // applies to the command directly after it and must therefore precede pdffilter, not cat.
    const std::string saveInput = "TMPDIR=" + temporary + " " + pdffilter() + " save -q";
    // Standard input and a named file are combined, which must give two pages.
    ASSERT_EQ(runCommand("cat " + png + " | " + saveInput + " - " + png + " -o " + fromInput), 0);
    text.clear();
    EXPECT_EQ(runCommand("pdfinfo " + fromInput, &text), 0);
    EXPECT_NE(text.find("Pages:           2"), std::string::npos) << text;
    EXPECT_NE(text.find("Page size:       40 x 30 pts"), std::string::npos) << text;
    text.clear();
    // Two dashes would need the same input twice; the refusal has the status of a failure, not of
    // wrong usage.
    EXPECT_EQ(runCommand(saveInput + " - - -o " + fromInput + " < " + png + " 2>&1", &text),
              kExitFailure);
    EXPECT_NE(text.find("- (standard input) may be given once"), std::string::npos) << text;
    EXPECT_TRUE(std::filesystem::is_empty(temporary));
}

// Twenty scanned text pages (G4 TIFF at 300 dpi, as a scanner writes
// them) saved with default options: the same page sizes as img2pdf gives,
// in a file no larger than 1.1 times img2pdf's.
TEST_F(SaveCommand, ScannedPagesMatchImg2pdf) {
    if (!haveProgram("gs") || !haveProgram("img2pdf")) {
        GTEST_SKIP() << "gs or img2pdf missing";
    }
    const std::string ps = folder.file("text.ps");
    // Each of the 20 pages has 60 lines, 12 points apart, from 740 down to 740 - 59 * 12 = 32, so
    // the text stays on a letter page. The page and line numbers make no two lines alike.
    writeFile(ps, std::string("%!PS\n/Courier findfont 10 scalefont setfont\n"
                              "1 1 20 { /p exch def\n"
                              "  0 1 59 { /l exch def 54 740 l 12 mul sub moveto\n"
                              "    (Line of scanned office text, page ) show p 3 string cvs show\n"
                              "    (, line ) show l 3 string cvs show } for showpage } for\n"));
    ASSERT_EQ(runCommand("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=tiffg4 -r300 "
                         "-sPAPERSIZE=letter -o " +
                         folder.file("page-%02d.tif") + " " + ps),
              0);
    std::string pages;
    for (int i = 1; i <= 20; ++i) {
        // The names must match the page-%02d pattern given to Ghostscript, hence the extra zero
        // below 10.
        pages += " " + folder.file((i < 10 ? "page-0" : "page-") + std::to_string(i) + ".tif");
    }
    const std::string ours = folder.file("ours.pdf");
    const std::string theirs = folder.file("theirs.pdf");
    ASSERT_EQ(runCommand(pdffilter() + " save" + pages + " -o " + ours), 0);
    ASSERT_EQ(runCommand("img2pdf" + pages + " -o " + theirs), 0);
    // Keeps just the size line of each page, because other fields, such as the producer, differ
    // between the two programs. Without a matching line grep fails, and so does the check.
    auto pageSizes = [](const std::string& pdf) {
        std::string text;
        EXPECT_EQ(
            runCommand("pdfinfo -f 1 -l 99 " + pdf + " 2>/dev/null | grep '^Page .* size'", &text),
            0);
        return text;
    };
    const std::string sizes = pageSizes(ours);
    EXPECT_EQ(sizes, pageSizes(theirs));
    // Equal lists alone could both be short; this line makes sure that page 20 exists and has
    // letter size: 8.5 x 11 inches are 612 x 792 points.
    EXPECT_NE(sizes.find("Page   20 size:  612 x 792 pts"), std::string::npos) << sizes;
    const auto ourBytes = std::filesystem::file_size(ours);
    const auto theirBytes = std::filesystem::file_size(theirs);
    // The limit of 1.1 is written in integers to avoid rounding: 110 bytes against 100 pass with
    // 1100 <= 1100, 111 do not.
    EXPECT_LE(ourBytes * 10, theirBytes * 11) << ourBytes << " against " << theirBytes;
    std::string text;
    EXPECT_EQ(runCommand("qpdf --check " + ours, &text), 0) << text;
}

} // namespace
