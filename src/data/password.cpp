#include "data/password.h"

#include <QRandomGenerator>

#include <openssl/evp.h>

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
    // libcrypto's PBKDF2 prepares the HMAC key pads once and hashes with
    // the processor's SHA extensions where there are any: the same digest in
    // a fraction of the time, which is most of start-up.
    QByteArray key(keyBytes, '\0');
    const int ok = PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                                     reinterpret_cast<const unsigned char *>(salt.constData()),
                                     int(salt.size()), iterations, EVP_sha256(), keyBytes,
                                     reinterpret_cast<unsigned char *>(key.data()));
    if (ok != 1)
        return {}; // matches no stored digest
    return key;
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
