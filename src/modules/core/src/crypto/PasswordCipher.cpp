#include "crypto/PasswordCipher.h"

#include <QDebug>

#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/misc.h>
#include <cryptopp/modes.h>
#include <cryptopp/pwdbased.h>
#include <cryptopp/sha.h>

#include <cstring>

namespace cv {

const char *const kCipherSalt = "BrumKestolVardipOlmenta - Ixo Quantella Rivo up TesmiKal";

namespace {

// Overwrites a password copy before its memory is given back.
void wipe(std::string &s)
{
    if (!s.empty()) {
        CryptoPP::SecureWipeBuffer(reinterpret_cast<CryptoPP::byte *>(&s[0]), s.size());
    }
    s.clear();
}

struct CipherKeys
{
    CryptoPP::SecByteBlock key;
    CryptoPP::SecByteBlock iv;
};

void deriveCipherKeys(const std::string &password, CipherKeys &keys)
{
    deriveKeyBytes(password, kCipherIvIterations, CryptoPP::AES::BLOCKSIZE, keys.iv);
    deriveKeyBytes(password, kCipherKeyIterations, CryptoPP::AES::MAX_KEYLENGTH, keys.key);
}

} // namespace

void deriveKeyBytes(std::string password, int iterations, unsigned length,
                    CryptoPP::SecByteBlock &out)
{
    out.CleanNew(length);
    CryptoPP::PKCS5_PBKDF2_HMAC<CryptoPP::SHA256> pbkdf;
    pbkdf.DeriveKey(out.data(), out.size(), 0,
                    reinterpret_cast<const CryptoPP::byte *>(password.data()), password.size(),
                    reinterpret_cast<const CryptoPP::byte *>(kCipherSalt), std::strlen(kCipherSalt),
                    static_cast<unsigned>(iterations < 1 ? 1 : iterations));
    wipe(password);
}

std::string deriveKeyHex(std::string password, int iterations, unsigned length)
{
    CryptoPP::SecByteBlock bytes;
    deriveKeyBytes(password, iterations, length, bytes);
    wipe(password);
    std::string hex;
    CryptoPP::ArraySource(bytes.data(), bytes.size(), true,
                          new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex), true));
    return hex;
}

std::string buildPasswordHash(std::string password)
{
    std::string hash = deriveKeyHex(password, kPasswordHashIterations, 16);
    wipe(password);
    return hash;
}

bool encryptData(const QByteArray &plain, QByteArray &cipher, std::string password)
{
    CipherKeys keys;
    deriveCipherKeys(password, keys);
    wipe(password);
    cipher.clear();
    try {
        CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption enc(keys.key, keys.key.size(), keys.iv);
        QByteArray out(plain.size() + int(CryptoPP::AES::BLOCKSIZE), Qt::Uninitialized);
        CryptoPP::ArraySink sink(reinterpret_cast<CryptoPP::byte *>(out.data()), size_t(out.size()));
        CryptoPP::ArraySource(reinterpret_cast<const CryptoPP::byte *>(plain.constData()),
                              size_t(plain.size()), true,
                              new CryptoPP::StreamTransformationFilter(
                                  enc, new CryptoPP::Redirector(sink),
                                  CryptoPP::StreamTransformationFilter::PKCS_PADDING));
        out.resize(int(sink.TotalPutLength()));
        cipher = out;
    } catch (const CryptoPP::Exception &e) {
        qWarning() << "cv::encryptData" << "cipher failed:" << e.what();
        return false;
    }
    return true;
}

bool decryptData(const QByteArray &cipher, QByteArray &plain, std::string password)
{
    plain.clear();
    const int block = int(CryptoPP::AES::BLOCKSIZE);
    if (cipher.isEmpty() || cipher.size() % block != 0) {
        wipe(password);
        return false;
    }
    CipherKeys keys;
    deriveCipherKeys(password, keys);
    wipe(password);
    try {
        CryptoPP::CBC_Mode<CryptoPP::AES>::Decryption dec(keys.key, keys.key.size(), keys.iv);
        QByteArray out(cipher.size(), Qt::Uninitialized);
        CryptoPP::ArraySink sink(reinterpret_cast<CryptoPP::byte *>(out.data()), size_t(out.size()));
        CryptoPP::ArraySource(reinterpret_cast<const CryptoPP::byte *>(cipher.constData()),
                              size_t(cipher.size()), true,
                              new CryptoPP::StreamTransformationFilter(
                                  dec, new CryptoPP::Redirector(sink),
                                  CryptoPP::StreamTransformationFilter::PKCS_PADDING));
        out.resize(int(sink.TotalPutLength()));
        plain = out;
    } catch (const CryptoPP::Exception &) {
        // Invalid padding: wrong password or damaged payload. The reason is
        // deliberately not logged beyond this, it says nothing useful.
        plain.clear();
        return false;
    }
    return true;
}

} // namespace cv
