#include "data/password.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QtEndian>

namespace Password {

namespace {

constexpr int kBlock = 64; // SHA-256 block size

int g_minimumIterations = kMinIterations;

// HMAC with the key pads prepared once: PBKDF2 runs it hundreds of
// thousands of times with the same key.
class HmacSha256 {
public:
    explicit HmacSha256(QByteArray key)
    {
        if (key.size() > kBlock)
            key = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
        key.resize(kBlock, '\0');
        m_inner = QByteArray(kBlock, '\0');
        m_outer = QByteArray(kBlock, '\0');
        for (int i = 0; i < kBlock; ++i) {
            m_inner[i] = char(key[i] ^ 0x36);
            m_outer[i] = char(key[i] ^ 0x5c);
        }
        wipe(key);
    }

    // The pads are the key in disguise.
    ~HmacSha256()
    {
        wipe(m_inner);
        wipe(m_outer);
        m_hash.reset();
    }
    HmacSha256(const HmacSha256 &) = delete;
    HmacSha256 &operator=(const HmacSha256 &) = delete;

    QByteArray mac(const QByteArray &message)
    {
        m_hash.reset();
        m_hash.addData(m_inner);
        m_hash.addData(message);
        const QByteArray inner = m_hash.result();
        m_hash.reset();
        m_hash.addData(m_outer);
        m_hash.addData(inner);
        return m_hash.result();
    }

private:
    QByteArray m_inner;
    QByteArray m_outer;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
};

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
    HmacSha256 hmac(password);
    QByteArray key;
    for (quint32 block = 1; key.size() < keyBytes; ++block) {
        QByteArray counter(4, '\0');
        qToBigEndian(block, counter.data());
        QByteArray u = hmac.mac(salt + counter);
        QByteArray t = u;
        for (int i = 1; i < iterations; ++i) {
            u = hmac.mac(u);
            for (int j = 0; j < t.size(); ++j)
                t[j] = char(t[j] ^ u[j]);
        }
        key += t;
    }
    key.truncate(keyBytes);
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
