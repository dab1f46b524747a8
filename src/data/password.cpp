// The SHA-256 state functions are deprecated in favour of heap-held
// contexts, whose copying is exactly what makes PBKDF2 slow here.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "data/password.h"

#include <QRandomGenerator>

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>

namespace Password {

namespace {

int g_minimumIterations = kMinIterations;

} // namespace

int minimumIterations()
{
    return g_minimumIterations;
}

void setMinimumIterationsForTests(int minimum)
{
    g_minimumIterations = minimum;
}

QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations,
                        int keyBytes)
{
    if (iterations < 1 || keyBytes < 1)
        return {}; // matches no stored digest
    // HMAC-SHA-256 by hand on libcrypto's hash: the states after the key's
    // inner and outer pads are computed once and copied for every round as
    // plain structs. libcrypto's own PBKDF2 copies a heap-held context
    // twice a round; this gives the same digest in half the time, and
    // the digest is the longest step of start-up.
    constexpr int kBlock = 64;
    unsigned char key[kBlock] = {};
    if (password.size() > kBlock)
        SHA256(reinterpret_cast<const unsigned char *>(password.constData()),
               size_t(password.size()), key);
    else
        std::memcpy(key, password.constData(), size_t(password.size()));
    unsigned char pad[kBlock];
    SHA256_CTX inner;
    SHA256_CTX outer;
    for (int i = 0; i < kBlock; ++i)
        pad[i] = key[i] ^ 0x36;
    SHA256_Init(&inner);
    SHA256_Update(&inner, pad, kBlock);
    for (int i = 0; i < kBlock; ++i)
        pad[i] = key[i] ^ 0x5c;
    SHA256_Init(&outer);
    SHA256_Update(&outer, pad, kBlock);

    QByteArray result(keyBytes, '\0');
    unsigned char u[SHA256_DIGEST_LENGTH];
    unsigned char t[SHA256_DIGEST_LENGTH];
    SHA256_CTX c;
    for (int block = 1, done = 0; done < keyBytes; ++block) {
        const unsigned char index[4] = {
            static_cast<unsigned char>(block >> 24), static_cast<unsigned char>(block >> 16),
            static_cast<unsigned char>(block >> 8), static_cast<unsigned char>(block)};
        c = inner;
        SHA256_Update(&c, salt.constData(), size_t(salt.size()));
        SHA256_Update(&c, index, sizeof index);
        SHA256_Final(u, &c);
        c = outer;
        SHA256_Update(&c, u, sizeof u);
        SHA256_Final(u, &c);
        std::memcpy(t, u, sizeof t);
        for (int round = 1; round < iterations; ++round) {
            c = inner;
            SHA256_Update(&c, u, sizeof u);
            SHA256_Final(u, &c);
            c = outer;
            SHA256_Update(&c, u, sizeof u);
            SHA256_Final(u, &c);
            for (size_t i = 0; i < sizeof t; ++i)
                t[i] ^= u[i];
        }
        const int n = std::min(keyBytes - done, int(sizeof t));
        std::memcpy(result.data() + done, t, size_t(n));
        done += n;
    }
    OPENSSL_cleanse(key, sizeof key);
    OPENSSL_cleanse(pad, sizeof pad);
    OPENSSL_cleanse(u, sizeof u);
    OPENSSL_cleanse(t, sizeof t);
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    OPENSSL_cleanse(&c, sizeof c);
    return result;
}

QByteArray newSalt()
{
    QByteArray salt(kSaltBytes, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), kSaltBytes / 4);
    return salt;
}

bool sameDigest(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

void wipe(QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    // Through a volatile pointer, so the stores are not dropped as dead
    // writes to memory about to be freed.
    volatile char *p = bytes.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        p[i] = 0;
}

} // namespace Password
