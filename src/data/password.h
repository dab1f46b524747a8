#pragma once

#include <QByteArray>

// The database keeps only a salted, slow digest of its password: enough to
// refuse a wrong password, useless for recovering the right one.
namespace Password {

inline constexpr int kDefaultIterations = 200000;
// A file asking for fewer iterations would make guessing cheap; one asking
// for more would hold start-up for minutes. Either is not one of ours.
inline constexpr int kMinIterations = 10000;
inline constexpr int kMaxIterations = 10000000;
inline constexpr int kSaltBytes = 16;
inline constexpr int kDigestBytes = 32;

// The fewest iterations a file may carry: kMinIterations, unless a test
// fixture has lowered it.
[[nodiscard]] int minimumIterations();
// Test fixtures only: they build hundreds of throw-away files, and at the
// real minimum each would cost tens of milliseconds to create and open.
void setMinimumIterationsForTests(int minimum);

// PBKDF2 with HMAC-SHA-256 (RFC 8018).
[[nodiscard]] QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt,
                                      int iterations, int keyBytes = kDigestBytes);

[[nodiscard]] QByteArray newSalt();

// Compares without an early exit, so timing tells nothing about the digest.
[[nodiscard]] bool sameDigest(const QByteArray &a, const QByteArray &b);

// Overwrites the bytes with zeros before they are released. Only `bytes`'
// own buffer is wiped: a copy shared with another QByteArray is detached
// first and the other keeps its bytes, so wipe every owner.
void wipe(QByteArray &bytes);

} // namespace Password
