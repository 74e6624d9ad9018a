/*
 * Computes SHA-256 through libcrypto's EVP interface. Updates smaller than the 16384-byte buffer
 * in Context are gathered there and passed on in one call, either when the buffer would overflow
 * or at finalisation. Calls must come in order: any number of update calls, then a single
 * finalizeHex. A second finalisation, or an update after it, throws std::logic_error.
 */
#include "Core/Sha256Digest.h"

#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <stdexcept>

namespace quorin {

struct Sha256Digest::Context {
    struct Free {
        void operator()(EVP_MD_CTX *ctx) const noexcept { EVP_MD_CTX_free(ctx); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> ctx{EVP_MD_CTX_new()};
    bool finished = false;
    // Small updates gathered and fed to libcrypto together: each of its
    // calls costs more than hashing a few dozen bytes (a file list hashes
    // two short pieces for each of a million files).
    std::array<char, 16384> pending{};
    std::size_t pendingSize = 0;

    void flush()
    {
        if (pendingSize > 0)
            EVP_DigestUpdate(ctx.get(), pending.data(), pendingSize);
        pendingSize = 0;
    }
};

Sha256Digest::Sha256Digest() : m_context(std::make_unique<Context>())
{
    // A failed allocation (a null context) and a failed initialisation are reported the same way.
    if (!m_context->ctx || EVP_DigestInit_ex(m_context->ctx.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is unavailable in libcrypto");
}

Sha256Digest::~Sha256Digest() = default;

void Sha256Digest::update(QByteArrayView bytes)
{
    if (m_context->finished)
        throw std::logic_error("Sha256Digest updated after it was finalised");
    Context &context = *m_context;
    const auto size = std::size_t(bytes.size());
    if (size == 0)
        return;
    // The buffer is emptied first when the new bytes would overflow it, so buffered bytes always
    // reach libcrypto before later ones and the byte order is kept.
    if (context.pendingSize + size > context.pending.size())
        context.flush();
    // A piece at least as large as the buffer bypasses it: 20000 bytes go straight to libcrypto,
    // after the buffered bytes are flushed.
    if (size >= context.pending.size()) {
        EVP_DigestUpdate(context.ctx.get(), bytes.data(), size);
        return;
    }
    std::memcpy(context.pending.data() + context.pendingSize, bytes.data(), size);
    context.pendingSize += size;
}

QString Sha256Digest::finalizeHex()
{
    if (m_context->finished)
        throw std::logic_error("Sha256Digest finalised twice");
    m_context->finished = true;
    m_context->flush();
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context->ctx.get(), digest.data(), &length);

    // Each byte becomes two characters, high nibble first, so 0xa5 gives "a5".
    static constexpr char alphabet[] = "0123456789abcdef";
    QString text(qsizetype(length) * 2, Qt::Uninitialized);
    QChar *out = text.data();
    for (unsigned int i = 0; i < length; ++i) {
        *out++ = QLatin1Char(alphabet[digest[i] >> 4]);
        *out++ = QLatin1Char(alphabet[digest[i] & 0x0f]);
    }
    return text;
}

QString Sha256Digest::hex(QByteArrayView bytes)
{
    Sha256Digest digest;
    digest.update(bytes);
    return digest.finalizeHex();
}

} // namespace quorin
