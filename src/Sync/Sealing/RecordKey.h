#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quorin {

// How hard the passphrase is stretched: Argon2id's passes and memory. The
// first computer picks them and stores them with the salt, so every computer
// derives the same key.
struct PassphraseLimits {
    quint64 passes = 0;
    quint64 memoryBytes = 0;

    // libsodium's "moderate" limits: 3 passes over 256 MiB, those of a key
    // made here.
    static PassphraseLimits moderate();
    // libsodium's "interactive" limits: 2 passes over 64 MiB, the least a
    // server's key record may ask for.
    static PassphraseLimits interactive();
    // Whether libsodium accepts them.
    bool valid() const;
    // Whether a server's key record may ask for them, on a computer that
    // makes its keys with `own`: from the interactive limits (or `own`,
    // when less) up to twice the moderate ones (or `own`, when more). More
    // would cost every computer that is given the passphrase seconds and
    // gigabytes before the key check can even fail.
    bool acceptedFromServer(PassphraseLimits own) const;
    // The least and the largest limits acceptedFromServer() takes.
    static PassphraseLimits leastFromServer(PassphraseLimits own);
    static PassphraseLimits largestFromServer(PassphraseLimits own);

    friend bool operator==(const PassphraseLimits &, const PassphraseLimits &) = default;
};

// The secret key under which a computer seals its synced records: derived
// from the sync passphrase with Argon2id and a random salt, on libsodium.
// - seal()/open(): XChaCha20-Poly1305 with a random 24-byte nonce per
//   sealing; the associated data must match for open() to succeed.
// - sealStream()/openStream(): large bytes in 64 KiB chunks (secretstream),
//   so that a truncated, reordered or extended stream fails to open.
// The key bytes are wiped when the object goes.
class RecordKey {
public:
    static constexpr qsizetype keySize = 32;
    static constexpr qsizetype saltSize = 16;

    // Throws std::runtime_error when libsodium cannot start or the limits
    // need more memory than there is.
    static RecordKey derive(const QString &passphrase, const QByteArray &salt, PassphraseLimits limits);
    // A key from its stored bytes; none unless they are a key and a salt.
    static std::optional<RecordKey> fromBytes(const QByteArray &key, const QByteArray &salt, PassphraseLimits limits);
    static QByteArray randomSalt();

    RecordKey(const RecordKey &other);
    RecordKey &operator=(const RecordKey &other);
    ~RecordKey();

    const QByteArray &salt() const { return m_salt; }
    PassphraseLimits limits() const { return m_limits; }
    // The key's bytes, for the key file only.
    const QByteArray &bytes() const { return m_key; }

    // Nonce, then ciphertext with its 16-byte tag.
    QByteArray seal(QByteArrayView plain, QByteArrayView associated) const;
    std::optional<QByteArray> open(QByteArrayView sealed, QByteArrayView associated) const;

    QByteArray sealStream(QByteArrayView plain) const;
    std::optional<QByteArray> openStream(QByteArrayView sealed) const;
    // The size of a sealed stream of `plainSize` bytes.
    static qint64 sealedStreamSize(qint64 plainSize);

    // A value sealed under the key that shows, without any record, whether
    // another computer's key is this one.
    QByteArray keyCheck() const;
    bool matchesCheck(QByteArrayView check) const;

private:
    RecordKey(QByteArray key, QByteArray salt, PassphraseLimits limits);

    QByteArray m_key;
    QByteArray m_salt;
    PassphraseLimits m_limits;
};

} // namespace quorin
