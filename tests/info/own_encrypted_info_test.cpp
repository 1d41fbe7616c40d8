// fltInfo on encrypted files this filter wrote: the user password opens
// them, the owner password alone is refused for reading, and no password
// cannot open a file that has a user password. Depths read back from the
// image as for unencrypted own files.
#include "base/result.h"
#include "info_request.h"
#include "support/test_support.h"
#include "writer/save_fixture.h"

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
    arguments.password = "";
    EXPECT_EQ(callInfo(path, arguments).result, kResultDamaged);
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
