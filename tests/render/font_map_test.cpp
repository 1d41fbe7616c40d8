// SPDX-License-Identifier: AGPL-3.0-or-later
// The prepared map of the system fonts: the names the interpreter carries,
// the entries fontconfig gives for a folder of fonts, and the map kept
// between loads, made again when the fonts change.
#include "render/font_map.h"
#include "render/font_map_store.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using testsupport::ScratchFolder;

const fs::path kDejaVu = "/usr/share/fonts/truetype/dejavu";

// Copies a DejaVu font file into folder/sub.
void copyFont(const fs::path& folder, const std::string& sub, const std::string& file) {
    fs::create_directories(folder / sub);
    fs::copy_file(kDejaVu / file, folder / sub / file, fs::copy_options::overwrite_existing);
}

// An interpreter folder that carries DejaVuSans itself and names two more.
std::string interpreterFolder(const ScratchFolder& scratch) {
    const fs::path folder = scratch.path() / "gs";
    fs::create_directories(folder / "Resource" / "Font");
    fs::create_directories(folder / "Resource" / "Init");
    testsupport::writeFile((folder / "Resource" / "Font" / "DejaVuSans").string(), "");
    testsupport::writeFile((folder / "Resource" / "Init" / "Fontmap.GS").string(),
                           "% the interpreter's own\n/Times-Roman /NimbusRoman-Regular ;\n"
                           "/Own-Font\t(own.pfb) ;\n  /Indented (x) ;\n");
    return folder.string();
}

class FontMap : public testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(kDejaVu / "DejaVuSans.ttf") || !fs::exists(kDejaVu / "DejaVuSerif.ttf") ||
            !fs::exists(kDejaVu / "DejaVuSansMono.ttf")) {
            GTEST_SKIP() << "the DejaVu fonts are not installed";
        }
        fonts_ = scratch_.path() / "fonts";
        copyFont(fonts_, "a", "DejaVuSans.ttf");
        copyFont(fonts_, "a", "DejaVuSerif.ttf");
        copyFont(fonts_, "b/c", "DejaVuSansMono.ttf");
        copyFont(fonts_, "z", "DejaVuSerif.ttf"); // the same name again, later in path order
        testsupport::writeFile((fonts_ / "a" / "broken.ttf").string(), "not a font");
        testsupport::writeFile((fonts_ / "b" / "odd(name).ttf").string(),
                               testsupport::readTextFile((kDejaVu / "DejaVuSerif-Bold.ttf")));
    }
    ScratchFolder scratch_;
    fs::path fonts_;
};

TEST_F(FontMap, CarriedNamesAreTheInterpretersFontsAndMapNames) {
    EXPECT_EQ(carriedFontNames(interpreterFolder(scratch_)),
              (std::set<std::string>{"DejaVuSans", "Times-Roman", "Own-Font"}));
    EXPECT_TRUE(carriedFontNames("").empty());
    EXPECT_TRUE(carriedFontNames(scratch_.file("none")).empty());
}

// One entry a name the interpreter does not carry, from the first file in
// path order; files the map cannot name plainly and files that are no
// fonts are left out.
TEST_F(FontMap, EntriesAreTheFolderFontsTheInterpreterLacks) {
    std::string entries;
    ASSERT_TRUE(
        fontMapEntries(fonts_.string(), carriedFontNames(interpreterFolder(scratch_)), &entries));
    EXPECT_EQ(entries, "/DejaVuSansMono (" + (fonts_ / "b/c/DejaVuSansMono.ttf").string() +
                           ") ;\n/DejaVuSerif (" + (fonts_ / "a/DejaVuSerif.ttf").string() +
                           ") ;\n");
    EXPECT_TRUE(fontMapEntries(scratch_.file("gs"), {}, &entries));
    EXPECT_EQ(entries, "");
}

// Kept in the user's cache folder, private to the user; read again rather
// than made while the fonts stay; made again when a font is added; never
// kept in a folder that others may enter, nor without a cache folder.
TEST_F(FontMap, TheMapIsKeptAndMadeAgainWhenTheFontsChange) {
    const std::string cache = scratch_.file("cache");
    fs::create_directories(cache);
    const char* saved = std::getenv("XDG_CACHE_HOME");
    const std::string previous = saved != nullptr ? saved : "";
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    const std::string gs = interpreterFolder(scratch_);

    const std::string path = preparedFontMap(fonts_.string(), gs);
    ASSERT_EQ(path.rfind(cache + "/pdffilter/fontmap-", 0), 0u) << path;
    EXPECT_EQ(fs::status(cache + "/pdffilter").permissions() & fs::perms::all,
              fs::perms::owner_all);
    std::string text = testsupport::readTextFile(path);
    EXPECT_EQ(text.rfind("% stamp ", 0), 0u);
    EXPECT_NE(text.find("/DejaVuSerif ("), std::string::npos);
    EXPECT_EQ(text.find("/DejaVuSans-Bold ("), std::string::npos);
    struct stat first {};
    ASSERT_EQ(stat(path.c_str(), &first), 0);

    EXPECT_EQ(preparedFontMap(fonts_.string(), gs), path);
    struct stat again {};
    ASSERT_EQ(stat(path.c_str(), &again), 0);
    EXPECT_EQ(again.st_ino, first.st_ino); // not written again

    copyFont(fonts_, "d", "DejaVuSans-Bold.ttf");
    EXPECT_EQ(preparedFontMap(fonts_.string(), gs), path);
    text = testsupport::readTextFile(path);
    EXPECT_NE(text.find("/DejaVuSans-Bold (" + (fonts_ / "d/DejaVuSans-Bold.ttf").string()),
              std::string::npos);
    // Another interpreter folder has a map of its own; without one whose
    // fonts are known there is no map.
    const std::string other = scratch_.file("other-gs");
    fs::create_directories(other + "/Resource/Font");
    const std::string otherMap = preparedFontMap(fonts_.string(), other);
    EXPECT_NE(otherMap, path);
    EXPECT_NE(testsupport::readTextFile(otherMap).find("/DejaVuSans ("), std::string::npos);
    EXPECT_EQ(preparedFontMap(fonts_.string(), ""), "");
    EXPECT_EQ(preparedFontMap(fonts_.string(), scratch_.file("none")), "");

    // A cache folder that others may enter holds no map, nor does any
    // temporary folder: the interpreter gets the fonts folder instead.
    fs::permissions(cache + "/pdffilter", fs::perms::group_read | fs::perms::group_exec,
                    fs::perm_options::add);
    EXPECT_EQ(preparedFontMap(fonts_.string(), gs), "");
    setenv("XDG_CACHE_HOME", "relative/cache", 1);
    const char* home = std::getenv("HOME");
    const std::string savedHome = home != nullptr ? home : "";
    unsetenv("HOME");
    EXPECT_EQ(preparedFontMap(fonts_.string(), gs), "");
    if (home != nullptr) {
        setenv("HOME", savedHome.c_str(), 1);
    }

    if (saved != nullptr) {
        setenv("XDG_CACHE_HOME", previous.c_str(), 1);
    } else {
        unsetenv("XDG_CACHE_HOME");
    }
}

} // namespace
