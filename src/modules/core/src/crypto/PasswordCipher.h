#pragma once

#include <QByteArray>
#include <cryptopp/secblock.h>

#include <string>

// Password enciphering of data blocks: PBKDF2-HMAC-SHA256 with the fixed
// salt below derives key, initialisation vector and the stored password hash;
// payloads are AES-256-CBC with PKCS #7 padding. Enciphered scan containers
// and the password hashes of the scan index are stored in this form, so the
// derivation parameters are part of the file format.
//
// Passwords are byte strings (the UTF-8 bytes of what the user typed). They
// and every derived key are wiped from memory once used and never logged.
namespace cv {

// The format's salt: the same 56 bytes for every derivation. Not a secret.
extern const char *const kCipherSalt;

constexpr int kCipherIvIterations = 512;
constexpr int kCipherKeyIterations = 1024;
constexpr int kPasswordHashIterations = 2048;

// out receives length bytes of PBKDF2-HMAC-SHA256(password, salt, iterations).
void deriveKeyBytes(std::string password, int iterations, unsigned length,
                    CryptoPP::SecByteBlock &out);

// The same bytes as 2 * length upper-case hexadecimal digits.
std::string deriveKeyHex(std::string password, int iterations, unsigned length);

// 16 bytes derived with 2048 iterations, as 32 upper-case hex digits.
std::string buildPasswordHash(std::string password);

// cipher becomes AES-256-CBC(plain) with PKCS #7 padding: 16 * (n / 16 + 1)
// bytes. Returns false only when the cipher library fails.
bool encryptData(const QByteArray &plain, QByteArray &cipher, std::string password);

// plain becomes the deciphered bytes. A cipher text whose length is not a
// positive multiple of 16 or whose padding is invalid (almost always a wrong
// password) returns false and leaves plain empty. The cipher is not
// authenticated: a wrong password that happens to give valid padding yields
// garbage; the password hash is how a wrong password is recognised first.
bool decryptData(const QByteArray &cipher, QByteArray &plain, std::string password);

} // namespace cv
