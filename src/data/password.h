#pragma once

#include <QByteArray>

// The database keeps only a salted, slow digest of its password: enough to
// refuse a wrong password, useless for recovering the right one.
namespace Password {

inline constexpr int kDefaultIterations = 200000;
inline constexpr int kSaltBytes = 16;
inline constexpr int kDigestBytes = 32;

// PBKDF2 with HMAC-SHA-256 (RFC 8018).
[[nodiscard]] QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt,
                                      int iterations, int keyBytes = kDigestBytes);

[[nodiscard]] QByteArray newSalt();

// Compares without an early exit, so timing tells nothing about the digest.
[[nodiscard]] bool sameDigest(const QByteArray &a, const QByteArray &b);

} // namespace Password
