#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "Base64.h"
#include "DataProtection.h"
#include "ExportTestSupport.h"

namespace {
const std::vector<BYTE> kSecret = {'p', 'a', 's', 's', 0, 0xFF};

class DataProtectionTest : public ::testing::Test {
protected:
    std::string KeyFile() const { return config.path() + "/" + DATA_PROTECTION_KEY_FILE_NAME; }
    ScopedConfigHome config;
};

TEST_F(DataProtectionTest, RoundTripWithAPrivateKeyFile) {
    std::vector<BYTE> sealed, plain;
    ASSERT_TRUE(CryptProtectData(kSecret, sealed));
    EXPECT_EQ(std::search(sealed.begin(), sealed.end(), kSecret.begin(), kSecret.begin() + 4), sealed.end());
    ASSERT_TRUE(CryptUnprotectData(sealed, plain));
    EXPECT_EQ(plain, kSecret);
    struct stat st;
    ASSERT_EQ(stat(KeyFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::vector<BYTE> again;
    ASSERT_TRUE(CryptProtectData(kSecret, again));
    EXPECT_NE(again, sealed);  // a fresh nonce each time
}

TEST_F(DataProtectionTest, ChangedOrForeignDataIsRefused) {
    std::vector<BYTE> sealed, plain;
    ASSERT_TRUE(CryptProtectData(kSecret, sealed));
    std::vector<BYTE> changed = sealed;
    changed.back() ^= 1;
    EXPECT_FALSE(CryptUnprotectData(changed, plain));
    EXPECT_FALSE(CryptUnprotectData(std::vector<BYTE>(sealed.begin(), sealed.begin() + 20), plain));
    EXPECT_FALSE(CryptUnprotectData(kSecret, plain));
    ScopedConfigHome otherUser;
    EXPECT_FALSE(CryptUnprotectData(sealed, plain));
    EXPECT_FALSE(std::filesystem::exists(otherUser.path() + "/" + DATA_PROTECTION_KEY_FILE_NAME));
}

TEST_F(DataProtectionTest, KeyFileOthersCanReadIsNotUsed) {
    std::vector<BYTE> sealed, plain;
    ASSERT_TRUE(CryptProtectData(kSecret, sealed));
    chmod(KeyFile().c_str(), 0644);
    EXPECT_FALSE(CryptUnprotectData(sealed, plain));
    EXPECT_FALSE(CryptProtectData(kSecret, sealed));
    std::filesystem::remove(KeyFile());
    std::filesystem::create_symlink("/dev/null", KeyFile());
    EXPECT_FALSE(CryptProtectData(kSecret, sealed));
}

TEST(Base64, RoundTripAndRefusal) {
    const std::vector<BYTE> data = {0, 1, 2, 250, 251, 252, 253};
    const CString text = EncodeBase64(data);
    EXPECT_EQ(text, CString(u"AAEC+vv8/Q=="));
    std::vector<BYTE> back;
    ASSERT_TRUE(DecodeBase64(text, back));
    EXPECT_EQ(back, data);
    EXPECT_FALSE(DecodeBase64(u"not base64!", back));
    EXPECT_FALSE(DecodeBase64(u"AAEC\u00e4", back));
}
}  // namespace
