/*
 * Checks the password cipher against OpenSSL as a second implementation. Key and IV are derived
 * with OpenSSL's PBKDF2 and the data is deciphered with its AES-256-CBC, so an error shared by
 * cv::encryptData and cv::decryptData can't cancel itself out. The reference takes its salt from
 * cv::kCipherSalt instead of holding a copy.
 */
#include "crypto/PasswordCipher.h"

#include <gtest/gtest.h>

#include <QString>

#include <openssl/evp.h>

#include <cstring>
#include <string>
#include <vector>

namespace kvt_crypto_PasswordCipherTest {

namespace {

// PBKDF2 with HMAC-SHA-256. The salt counts up to its first null byte, because its length comes
// from strlen.
std::vector<unsigned char> opensslPbkdf2(const std::string &password, int iterations, int length)
{
    std::vector<unsigned char> out(static_cast<size_t>(length));
    const int ok = PKCS5_PBKDF2_HMAC(password.data(), int(password.size()),
                                     reinterpret_cast<const unsigned char *>(cv::kCipherSalt),
                                     int(std::strlen(cv::kCipherSalt)), iterations, EVP_sha256(),
                                     length, out.data());
    EXPECT_EQ(ok, 1);
    return out;
}

// Deciphers with OpenSSL's EVP AES-256-CBC (PKCS #7 padding) and key and IV
// from OpenSSL's own PBKDF2; returns false when OpenSSL rejects the padding.
bool opensslDecrypt(const QByteArray &cipher, const std::string &password, QByteArray &plain)
{
    // Key and IV are separate derivations from one password, 1024 rounds for 32 bytes and 512
    // rounds for 16. Both counts have to match the cipher's, or nothing deciphers.
    const auto key = opensslPbkdf2(password, 1024, 32);
    const auto iv = opensslPbkdf2(password, 512, 16);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    // EVP_DecryptUpdate may write up to a block more than its input, hence the extra 16 bytes.
    std::vector<unsigned char> out(size_t(cipher.size()) + 16);
    int n1 = 0, n2 = 0;
    // The chain stops at the first failing step; the padding is checked in the last one. Nothing
    // returns early, so the context is freed either way.
    bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv.data()) == 1 &&
              EVP_DecryptUpdate(ctx, out.data(), &n1,
                                reinterpret_cast<const unsigned char *>(cipher.constData()),
                                cipher.size()) == 1 &&
              EVP_DecryptFinal_ex(ctx, out.data() + n1, &n2) == 1;
    EVP_CIPHER_CTX_free(ctx);
    plain = ok ? QByteArray(reinterpret_cast<const char *>(out.data()), n1 + n2) : QByteArray();
    return ok;
}

// Gives the same bytes on each run, starting 11, 48, 85. As 37 is odd, the sequence repeats only
// after 256 bytes.
QByteArray pattern(int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i) {
        b[i] = char(i * 37 + 11);
    }
    return b;
}

TEST(PasswordCipher, CipherTextDecryptsWithOpenSsl)
{
    const std::string password = QString::fromUtf8("Kennwort-\xc3\xa4\xc3\xb6").toStdString();
    // Padding adds 1 to 16 bytes, never none: 15 fills up to 16, 16 gets a whole extra block, and
    // 1000 ends at 63 * 16 = 1008.
    const struct { int plain; int cipher; } cases[] = {{0, 16}, {15, 16}, {16, 32}, {17, 32}, {1000, 1008}};
    for (const auto &c : cases) {
        const QByteArray plain = pattern(c.plain);
        QByteArray cipher;
        ASSERT_TRUE(cv::encryptData(plain, cipher, password));
        EXPECT_EQ(cipher.size(), c.cipher) << c.plain;
        QByteArray viaOpenSsl;
        ASSERT_TRUE(opensslDecrypt(cipher, password, viaOpenSsl)) << c.plain;
        EXPECT_EQ(viaOpenSsl, plain);
        QByteArray back;
        ASSERT_TRUE(cv::decryptData(cipher, back, password));
        EXPECT_EQ(back, plain);
    }
}

TEST(PasswordCipher, DerivationsMatchOpenSslPbkdf2)
{
    for (const std::string &password : {std::string(), std::string("secret"),
                                       std::string("\xe6\x97\xa5\xe6\x9c\xac")}) {
        CryptoPP::SecByteBlock key;
        cv::deriveKeyBytes(password, 1024, 32, key);
        const auto ref = opensslPbkdf2(password, 1024, 32);
        // Has to come before memcmp, which reads 32 bytes whatever the size of the key.
        ASSERT_EQ(key.size(), 32u);
        EXPECT_EQ(0, std::memcmp(key.data(), ref.data(), 32));

        const auto refHash = opensslPbkdf2(password, 2048, 16);
        std::string hex;
        for (unsigned char c : refHash) {
            static const char digits[] = "0123456789ABCDEF";
            // High half first: 0x3f gives "3F", so 16 bytes make 32 uppercase digits.
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        EXPECT_EQ(cv::buildPasswordHash(password), hex);
        EXPECT_EQ(cv::deriveKeyHex(password, 2048, 16), hex);
    }
}

TEST(PasswordCipher, SameLeadingBlockGivesSameLeadingCipherBlock)
{
    QByteArray a = pattern(40), b = pattern(40);
    // Byte 30 lies in the second block, bytes 16 to 31. The pattern has 'a' there, so 'x' is a
    // real change.
    b[30] = 'x';
    QByteArray ca, cb;
    ASSERT_TRUE(cv::encryptData(a, ca, "pw"));
    ASSERT_TRUE(cv::encryptData(b, cb, "pw"));
    // Key and IV follow from the password with no random part, so equal first blocks encipher
    // equally.
    EXPECT_EQ(ca.left(16), cb.left(16));
    EXPECT_NE(ca.mid(16, 16), cb.mid(16, 16));
}

TEST(PasswordCipher, DamagedOrWrongPasswordFailsInsteadOfGivingData)
{
    QByteArray cipher;
    ASSERT_TRUE(cv::encryptData(pattern(100), cipher, "right"));
    QByteArray plain("stale");
    // 100 bytes encipher to 112. The cuts leave 15 bytes, less than a block, and 111, no multiple
    // of 16; empty input lacks even the padding block.
    EXPECT_FALSE(cv::decryptData(cipher.left(15), plain, "right"));
    EXPECT_TRUE(plain.isEmpty());
    EXPECT_FALSE(cv::decryptData(cipher.left(cipher.size() - 1), plain, "right"));
    EXPECT_FALSE(cv::decryptData(QByteArray(), plain, "right"));
    // A wrong password shows as invalid padding (this password is checked
    // to give invalid padding with OpenSSL too, so the case is deterministic).
    QByteArray viaOpenSsl;
    ASSERT_FALSE(opensslDecrypt(cipher, "wrong", viaOpenSsl));
    // Filled again because the earlier failure emptied it; otherwise the last check would pass
    // without this call clearing anything.
    plain = "stale";
    EXPECT_FALSE(cv::decryptData(cipher, plain, "wrong"));
    EXPECT_TRUE(plain.isEmpty());
}

} // namespace

} // namespace kvt_crypto_PasswordCipherTest
