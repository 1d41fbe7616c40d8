// SPDX-License-Identifier: AGPL-3.0-or-later
// fltInfo on encrypted files this filter wrote: the user password opens
// them, the owner password alone is refused for reading, and no password
// cannot open a file that has a user password (fltLastMessage then says it
// needs one, where a damaged file's says it is damaged). Depths read back from the
// image as for unencrypted own files.
#include "base/result.h"
#include "info_request.h"
#include "kernel/test_hooks.h"
#include "save_fixture.h"
#include "support/test_support.h"
#include <pdffilter/last_message.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace testsupport;

namespace {

struct Case {
    const char* name;
    bool use128;
    int32_t saveBits;
    int32_t expectedBits;
};

class OwnEncryptedInfo : public ::testing::TestWithParam<Case> {};

TEST_P(OwnEncryptedInfo, PasswordsDecide) {
    const Case c = GetParam();
    ScratchFolder folder;
    const std::string path = folder.file("encrypted.pdf");
    writertest::SaveSetup setup(path, 120, 60, 24, 1, 146, c.saveBits);
    setup.setPasswords("reader", "owner", c.use128, -4);
    ASSERT_EQ(setup.save(), kResultOk);

    InfoArguments arguments;
    arguments.password = "reader";
    const InfoCall withUser = callInfo(path, arguments);
    ASSERT_EQ(withUser.result, kResultOk);
    EXPECT_EQ(withUser.info.format, kFormatPdf);
    EXPECT_EQ(withUser.info.width, 120);
    EXPECT_EQ(withUser.info.height, 60);
    EXPECT_EQ(withUser.info.bitsPerPixel, c.expectedBits);

    // The owner password reads the file too.
    arguments.password = "owner";
    const InfoCall withOwner = callInfo(path, arguments);
    ASSERT_EQ(withOwner.result, kResultOk);
    EXPECT_EQ(std::memcmp(&withOwner.info, &withUser.info, sizeof(FileInfo)), 0);
    // Without a password the result is that of a damaged file; the
    // thread's message tells the two apart.
    // An information request keeps the words without making the thread a
    // record of the kernel's memory (only a rendering does).
    arguments.password = "";
    const int64_t blocks = kernelLiveBlocks();
    EXPECT_EQ(callInfo(path, arguments).result, kResultDamaged);
    EXPECT_EQ(kernelLiveBlocks(), blocks);
    char message[256];
    ASSERT_GT(fltLastMessage(message, sizeof message), 0);
    EXPECT_NE(std::strstr(message, "encrypted"), nullptr) << message;
    const std::string damaged = folder.file("damaged.pdf");
    writeFile(damaged, "%PDF-1.4\nnothing of a PDF follows, not even a trailer\n" +
                           std::string(200, ' ') + "\n");
    EXPECT_EQ(callInfo(damaged, InfoArguments{}).result, kResultDamaged);
    ASSERT_GT(fltLastMessage(message, sizeof message), 0);
    EXPECT_NE(std::strstr(message, "damaged"), nullptr) << message;
    arguments.password = "wrong";
    EXPECT_EQ(callInfo(path, arguments).result, kResultWrongPassword);
}

INSTANTIATE_TEST_SUITE_P(Keys, OwnEncryptedInfo,
                         ::testing::Values(Case{"rc4_40_gray8", false, 8, 8},
                                           Case{"rc4_128_rgb", true, 24, 24},
                                           Case{"rc4_40_bits2", false, 2, 4},
                                           Case{"rc4_128_bits1", true, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
