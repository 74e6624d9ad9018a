#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

namespace quorin {

// SHA-256 (FIPS 180-4) on OpenSSL's libcrypto.
class Sha256Digest {
public:
    Sha256Digest();
    ~Sha256Digest();
    Sha256Digest(const Sha256Digest &) = delete;
    Sha256Digest &operator=(const Sha256Digest &) = delete;

    // Feeds more bytes into the running digest.
    void update(QByteArrayView bytes);
    // Ends the digest: 64 lower-case hexadecimal characters. The object cannot
    // be updated afterwards.
    QString finalizeHex();

    // The digest of `bytes` in one pass, as 64 lower-case hexadecimal characters.
    static QString hex(QByteArrayView bytes);

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

} // namespace quorin
