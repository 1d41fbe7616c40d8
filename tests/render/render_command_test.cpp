// SPDX-License-Identifier: AGPL-3.0-or-later
// pdffilter render: fltInfo, fltLoad into a bitmap, the image file, and the
// time limit of the child process.
#include "kernel/images/image_files.h"
#include "render_fixture.h"
#include "support/test_support.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using namespace testsupport;
using namespace rendertest;

namespace {

class RenderCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!haveProgram("gs")) {
            GTEST_SKIP() << "gs is not installed";
        }
    }
    // Runs pdffilter with arguments; gives the exit status and the output
    // of both streams.
    // environment is put before the command ("NAME=value ...").
    int pdffilter(const std::string& arguments, std::string* output = nullptr,
                  const std::string& environment = "") {
        const std::string source = sourceFolder() + "/tests/render/";
        const std::string command =
            environment + " ASAN_OPTIONS=suppressions=" + source + "interpreter_suppressions.txt " +
            "LSAN_OPTIONS=use_tls=0:suppressions=" + source + "interpreter_leaks.txt '" +
            buildBinFolder() + "/pdffilter' " + arguments + " 2>&1";
        return runCommand(command, output);
    }
    RgbImage reference(const std::string& file, int32_t dpi, const std::string& extra) {
        const std::string out = scratch_.file("reference.ppm");
        EXPECT_EQ(runCommand("gs -q -dNOPAUSE -dBATCH -sDEVICE=ppmraw -r" + std::to_string(dpi) +
                             " " + extra + " -o '" + out + "' '" + file + "' 2>&1"),
                  0);
        return readPnm(out);
    }
    // Renders input with --timeout seconds: the command fails within
    // withinSeconds, names the timeout and leaves no image.
    void expectStoppedAtTheTimeout(const std::string& input, int timeout, double withinSeconds) {
        const std::string out = input + ".png";
        std::string output;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(pdffilter("render '" + input + "' -o '" + out + "' --timeout " +
                                std::to_string(timeout),
                            &output),
                  1);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_NE(output.find("did not finish within " + std::to_string(timeout) + " s"),
                  std::string::npos)
            << output;
        EXPECT_LT(seconds, withinSeconds);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    ScratchFolder scratch_;
};

// Counts the pixels that differ at all, however small the difference. Images of unequal size give
// -1, so a comparison with 0 fails for them too. Two empty images give 0, which is why callers
// check the size or content of one image separately. The loop indexes b by a's length and relies
// on both holding width * height pixels.
int64_t differingPixels(const RgbImage& a, const RgbImage& b) {
    if (a.width != b.width || a.height != b.height) {
        return -1;
    }
    int64_t n = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        n += a.pixels[i] != b.pixels[i] ? 1 : 0;
    }
    return n;
}

TEST_F(RenderCommand, PdfPageAsPpmPngAndTiff) {
    const std::string pdf = scratch_.file("doc.pdf");
    // The two pages differ in shape, colour and visible area, so rendering the wrong one cannot
    // pass. The second has a crop box smaller than its media box, and a triangle whose slanted
    // edges test the rasterization beyond plain rectangles.
    writeFile(
        pdf,
        makePdf(
            {PdfPage{"0 0 612 792", "", 0, "1 0 0 rg 10 10 100 100 re f"},
             PdfPage{"0 0 612 792", "36 72 540 720", 0,
                     "0 0.6 0 rg 100 100 400 300 re f 0 0 1 rg 300 500 m 500 700 l 100 700 l f"}}));
    std::string output;
    ASSERT_EQ(pdffilter("render '" + pdf + "' -o '" + scratch_.file("page.ppm") +
                            "' --page 2 --dpi 100 --no-antialias",
                        &output),
              0)
        << output;
    const RgbImage ours = readPnm(scratch_.file("page.ppm"));
    // The crop box of page 2 is 540 - 36 = 504 points wide and 720 - 72 = 648 high. At 100 dpi
    // that is 504 * 100 / 72 = 700 by 648 * 100 / 72 = 900 pixels; the media box would give 850 by
    // 1100.
    EXPECT_EQ(ours.width, 700);
    EXPECT_EQ(ours.height, 900);
    // gs takes the media box unless -dUseCropBox is given, and the sizes would then not match. An
    // exact match is possible because smoothing is off on both sides.
    EXPECT_EQ(differingPixels(ours, reference(pdf, 100, "-dUseCropBox -dFirstPage=2 -dLastPage=2")),
              0);
    // The PPM has just been matched against gs, so it now serves as the reference for the other
    // formats. They are read back through the kernel's reader, and no pixel may change on the way.
    for (const char* name : {"page.png", "page.tif"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(pdffilter("render '" + pdf + "' -o '" + scratch_.file(name) +
                                "' --page 2 --dpi 100 --no-antialias",
                            &output),
                  0)
            << output;
        KernelBitmap bitmap{};
        ASSERT_EQ(kernelImageRead(scratch_.file(name).c_str(), &bitmap), 1);
        EXPECT_EQ(differingPixels(imageOf(&bitmap), ours), 0);
        // imageOf has copied the pixels, so the bitmap can be released here. It is declared inside
        // the loop, and each format starts with an empty one.
        kernelBitmapFree(&bitmap);
    }
}

TEST_F(RenderCommand, DepthsAndAnAnisotropicResolution) {
    const std::string ps = scratch_.file("page.ps");
    writeFile(
        ps,
        "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 612 792\n%%Pages: 1\n%%EndComments\n"
        "0 setgray 72 72 200 200 rectfill 1 0 0 setrgbcolor 300 300 100 100 rectfill showpage\n");
    std::string output;
    ASSERT_EQ(pdffilter("render '" + ps + "' -o '" + scratch_.file("page.pbm") +
                            "' --bits 1 --dpi 50x100",
                        &output),
              0)
        << output;
    const RgbImage bilevel = readPnm(scratch_.file("page.pbm"));
    // The horizontal resolution comes first in 50x100: 612 * 50 / 72 = 425 columns and 792 * 100 /
    // 72 = 1100 rows. Swapped axes would give 850 by 550.
    EXPECT_EQ(bilevel.width, 425);
    EXPECT_EQ(bilevel.height, 1100);
    // PostScript counts y upwards from the bottom while the rows are stored top first, hence 1100
    // - 150. Row 150 from the bottom is 108 points at 100 dpi, and column 100 is 144 points at 50
    // dpi; the square spans 72 to 272 points both ways.
    EXPECT_EQ(bilevel.pixels[static_cast<size_t>(1100 - 150) * 425 + 100],
              0x000000u); // inside the black square
    ASSERT_EQ(
        pdffilter("render '" + ps + "' -o '" + scratch_.file("page16.ppm") + "' --bits 16 --dpi 72",
                  &output),
        0)
        << output;
    const RgbImage sixteen = readPnm(scratch_.file("page16.ppm"));
    // At 72 dpi a pixel is a point, so this is (350, 350), the middle of the red square from 300
    // to 400. Pure red has only full and zero channels, and is expected back exactly despite the
    // lower depth.
    EXPECT_EQ(sixteen.pixels[static_cast<size_t>(792 - 350) * 612 + 350], 0xFF0000u);
}

TEST_F(RenderCommand, EndlessProgramIsStoppedAfterTheTimeout) {
    const std::string ps = scratch_.file("endless.ps");
    writeFile(ps, "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n% a program that never ends\n"
                  "% (padding so that the file is longer than the signature test reads)\n"
                  "% ..................................................................\n"
                  "% ..................................................................\n"
                  "{ } loop\n");
    expectStoppedAtTheTimeout(ps, 1, 20);
}

// The other programs a host must be able to bound: a listing of the whole
// file system, forms that multiply, an endless allocation (the workers'
// memory cap lies far above what the time allows it to take).
TEST_F(RenderCommand, HostileProgramsAreStoppedAfterTheTimeout) {
    const struct {
        const char* name;
        std::string program;
    } cases[] = {
        {"listing.ps", postScriptPage("(/*) { pop } 1024 string filenameforall")},
        {"forms.pdf", nestedFormsPdf()},
        {"allocation.ps", postScriptPage("/a [] def { /a [ a 100000 array ] def } loop")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = scratch_.file(c.name);
        writeFile(input, c.program);
        // Generous: the sanitizers and a loaded machine slow the start.
        expectStoppedAtTheTimeout(input, 2, 2 + 4);
    }
}

// A rendering process that dies of a signal is named with its signal, and
// leaves no image.
TEST_F(RenderCommand, ACrashedRenderingProcessIsNamedWithItsSignal) {
    const std::string ps = scratch_.file("endless.ps");
    writeFile(ps, "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n% a program that never ends\n"
                  "% (padding so that the file is longer than the signature test reads)\n"
                  "% ..................................................................\n"
                  "{ } loop\n");
    const std::string out = scratch_.file("crashed.png");
    std::string output;
    // The command in the background; its rendering process (a child of it)
    // gets SIGSEGV once it runs.
    // (The sanitizer's own handler would report the signal instead.)
    const std::string command = "ASAN_OPTIONS=handle_segv=0 sh -c '" + buildBinFolder() +
                                "/pdffilter render " + ps + " -o " + out +
                                " --timeout 60 2>&1 & parent=$!; "
                                "for i in $(seq 100); do pkill -SEGV -P $parent && break; "
                                "sleep 0.1; done; wait $parent'";
    // pkill fails while the command has no child yet, so the loop tries again for about 10 s, well
    // within the time limit of 60 s. The shell ends with the status of "wait", which is that of
    // pdffilter: 1 shows that the command outlived its child and reported the failure, where its
    // own death by the signal would give 128 + 11 = 139.
    EXPECT_EQ(runCommand(command, &output), 1) << output;
    EXPECT_NE(output.find("ended by signal 11 (SIGSEGV"), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(RenderCommand, NothingStaysInTheTemporaryFolder) {
    // The rendering processes' private folders (the interpreter's among
    // them) go with the command, also when a process is killed at its
    // timeout and when TMPDIR is relative.
    const std::string ps = scratch_.file("page.ps");
    writeFile(ps, "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 100 100\n%%EndComments\n"
                  "0 setgray 10 10 50 50 rectfill showpage\n");
    const std::string endless = scratch_.file("endless.ps");
    writeFile(endless, "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 100 100\n%%EndComments\n"
                       "% a program that never ends, longer than the signature test reads\n"
                       "% ..................................................................\n"
                       "{ } loop\n");
    const std::string out = scratch_.file("page.png");
    // A folder of its own makes the emptiness checks meaningful, since other programs leave files
    // in the shared one. is_empty throws when the folder does not exist, so the checks also fail
    // if the command removes the folder itself.
    const std::string base = scratch_.file("temporary");
    std::filesystem::create_directories(base);
    const std::string environment = "TMPDIR='" + base + "'";
    std::string output;
    ASSERT_EQ(
        pdffilter("render '" + endless + "' -o '" + out + "' --timeout 1", &output, environment), 1)
        << output;
    EXPECT_TRUE(std::filesystem::is_empty(base)) << "after a killed rendering";
    ASSERT_EQ(pdffilter("render '" + ps + "' -o '" + out + "'", &output, environment), 0) << output;
    EXPECT_TRUE(std::filesystem::is_empty(base)) << "after a rendering";
    // After the cd, "temporary" names the same folder as base. A relative name holds only while
    // the current folder stays the same, so clean-up from another folder would miss the files.
    ASSERT_EQ(pdffilter("render '" + ps + "' -o '" + out + "'", &output,
                        "cd '" + scratch_.path().string() + "' && TMPDIR=temporary"),
              0)
        << output;
    EXPECT_TRUE(std::filesystem::is_empty(base)) << "after a rendering with a relative TMPDIR";
}

// As an unprivileged user, whose files in the shared temporary folders the
// system would let a page read, change and delete: the page may not touch
// them, while it still renders.
TEST_F(RenderCommand, AnUnprivilegedUsersTemporaryFilesStayOutOfReach) {
    if (!canRunAsNobody()) {
        GTEST_SKIP() << "needs root, setpriv and a build the user nobody can reach";
    }
    // The process number keeps the names of simultaneous test runs apart in the shared folders.
    const std::string tag = std::to_string(getpid());
    const std::filesystem::path work = "/tmp/pdffilter-nobody-" + tag;
    std::vector<std::filesystem::path> made = {work};
    // Removes the files also when an ASSERT leaves the test early. It holds a pointer to the list,
    // so paths added later are covered, and it is declared after made so that it is destroyed
    // first. remove_all accepts paths that do not exist.
    struct Remove {
        std::vector<std::filesystem::path>* paths;
        ~Remove() {
            for (const auto& path : *paths) {
                std::filesystem::remove_all(path);
            }
        }
    } remove{&made};
    std::filesystem::create_directories(work);
    std::filesystem::permissions(work, std::filesystem::perms::all);
    const std::string ps = (work / "attack.ps").string();
    // Listing counts the names other than the input's, which the page may
    // read.
    std::string attempts;
    for (const std::string folder : {"/tmp", "/var/tmp", "/dev/shm"}) {
        if (!std::filesystem::is_directory(folder)) {
            continue;
        }
        const std::string victim = folder + "/pdffilter-nobody-victim-" + tag;
        const std::string renamed = victim + "-renamed";
        const std::string written = folder + "/pdffilter-nobody-written-" + tag;
        // The checks at the end count on this order, three paths for each folder after work at
        // index 0. A skipped folder adds none, which keeps the groups whole.
        made.insert(made.end(), {victim, renamed, written});
        writeFile(victim, "victim\n");
        // Once nobody owns the file, the system itself would allow that user every operation tried
        // below, so a refusal has to come from the rendering.
        ASSERT_EQ(runCommand("chown nobody '" + victim + "'"), 0);
        attempts += "{ (" + victim + ") (r) file closefile } try\n";
        attempts += "{ (" + written + ") (w) file closefile } try\n";
        attempts += "{ (" + victim + ") (" + renamed + ") renamefile } try\n";
        attempts += "{ (" + victim + ") deletefile } try\n";
        // A listing that finds nothing raises no error, so the names are counted and "stop" turns
        // a count of zero into a refusal. Without it, an empty listing would count as an allowed
        // attempt.
        attempts += "{ /n 0 def (" + folder + "/*) { (" + ps +
                    ") eq not { /n n 1 add def } if } 1024 string filenameforall n 0 eq { stop } "
                    "if } try\n";
    }
    // "stopped" leaves true when a procedure fails, so try raises the counter only for attempts
    // that went through. The page reports the result as its colour.
    writeFile(ps, "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 100 100\n%%EndComments\n/allowed 0 def\n"
                  "/try { stopped not { /allowed allowed 1 add def } if } bind def\n" +
                      attempts +
                      "allowed 0 eq { 0 0 1 } { 1 0 0 } ifelse setrgbcolor 0 0 100 100 rectfill "
                      "showpage\n");
    const std::string out = (work / "page.png").string();
    std::string output;
    // The closing env is needed because pdffilter() puts its sanitizer variables next. setpriv
    // would take the first of them for the program to run, whereas env accepts them as
    // assignments.
    ASSERT_EQ(pdffilter("render '" + ps + "' -o '" + out + "'", &output,
                        "setpriv --reuid=nobody --regid=nogroup --clear-groups env"),
              0)
        << output;
    KernelBitmap bitmap{};
    ASSERT_EQ(kernelImageRead(out.c_str(), &bitmap), 1);
    // Blue when every attempt was refused, red otherwise (the interpreter's
    // colour management may move a channel by a level).
    const uint32_t centre = imageOf(&bitmap).pixels[50 * 100 + 50];
    // The fill covers the whole bounding box, so it does not matter which pixel is read. In
    // 0xRRGGBB form the shift leaves the red channel and the mask the blue one: blue gives 0 and
    // 255, red gives 255 and 0.
    EXPECT_LT(centre >> 16, 0x10u) << std::hex << centre << ": an attempt succeeded";
    EXPECT_GT(centre & 0xFFu, 0xF0u) << std::hex << centre;
    kernelBitmapFree(&bitmap);
    // Looks at the files themselves, independently of what the page counted. i runs over 1, 4 and
    // 7 when all three folders exist: the victim must remain, and neither the renamed nor the
    // written file may have appeared.
    for (size_t i = 1; i < made.size(); i += 3) {
        EXPECT_TRUE(std::filesystem::exists(made[i])) << made[i];
        EXPECT_FALSE(std::filesystem::exists(made[i + 1])) << made[i + 1];
        EXPECT_FALSE(std::filesystem::exists(made[i + 2])) << made[i + 2];
    }
}

TEST_F(RenderCommand, UsageAndFailures) {
    std::string output;
    // The first five calls break the rules for arguments, and each gives 2 although x.pdf does not
    // exist either: the arguments are judged before the input is opened. A well-formed call with a
    // missing file gives 1.
    EXPECT_EQ(pdffilter("render", &output), 2);
    EXPECT_EQ(pdffilter("render x.pdf", &output), 2);
    EXPECT_EQ(pdffilter("render x.pdf -o y.bmp", &output), 2);
    EXPECT_EQ(pdffilter("render x.pdf -o y.png --bits 2", &output), 2);
    EXPECT_EQ(pdffilter("render x.pdf -o y.png --dpi 0", &output), 2);
    EXPECT_EQ(pdffilter("render '" + scratch_.file("missing.pdf") + "' -o '" +
                            scratch_.file("y.png") + "'",
                        &output),
              1);
    EXPECT_NE(output.find("missing.pdf: No such file or directory"), std::string::npos) << output;
    EXPECT_EQ(pdffilter("render --help", &output), 0);
}

} // namespace
