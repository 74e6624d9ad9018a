/*
 * Implements the record key on libsodium. It derives a key from a passphrase, salt and limits with
 * Argon2id, seals record bodies with single-shot AEAD, and seals large asset bytes as a chunked
 * secretstream. A key check lets two computers compare keys without any record. Each entry point
 * that makes a key or a salt starts libsodium first, and the key bytes are zeroed on reassignment
 * and destruction when no other QByteArray shares them. PassphraseLimits bounds what a server's
 * record may demand, relative to this computer's own limits.
 */
#include "Sync/Sealing/RecordKey.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

namespace quorin {

namespace {

constexpr qsizetype nonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr qsizetype tagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// The number of plain bytes per secretstream chunk. openStream reads chunkSize + streamTagSize
// sealed bytes at a time, so these two sizes must agree with sealStream.
constexpr qsizetype chunkSize = 64 * 1024;
constexpr qsizetype streamHeaderSize = crypto_secretstream_xchacha20poly1305_HEADERBYTES;
constexpr qsizetype streamTagSize = crypto_secretstream_xchacha20poly1305_ABYTES;

// keyCheck() seals checkText with checkContext as associated data. matchesCheck() accepts only a
// check that opens under this context and yields exactly this text.
constexpr char checkText[] = "Quorin record key";
constexpr char checkContext[] = "quorin key check";

static_assert(RecordKey::keySize == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
static_assert(RecordKey::keySize == crypto_secretstream_xchacha20poly1305_KEYBYTES);
static_assert(RecordKey::saltSize == crypto_pwhash_SALTBYTES);

// sodium_init() may be called repeatedly. Only a negative result, meaning the library could not
// start, is turned into an exception.
void startSodium()
{
    if (sodium_init() < 0)
        throw std::runtime_error("The encryption library could not start.");
}

unsigned char *bytesOf(QByteArray &array)
{
    return reinterpret_cast<unsigned char *>(array.data());
}

const unsigned char *bytesOf(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char *>(view.data());
}

// Only the last holder of shared bytes wipes them.
void wipe(QByteArray &array)
{
    // isDetached() holds only when this QByteArray alone owns its buffer, so a copy still held by
    // another key is not zeroed under it. The isEmpty() test skips arrays with no buffer to wipe.
    if (!array.isEmpty() && array.isDetached())
        sodium_memzero(array.data(), size_t(array.size()));
}

} // namespace

PassphraseLimits PassphraseLimits::moderate()
{
    return {crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE};
}

PassphraseLimits PassphraseLimits::interactive()
{
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

bool PassphraseLimits::valid() const
{
    return passes >= crypto_pwhash_OPSLIMIT_MIN && passes <= crypto_pwhash_OPSLIMIT_MAX
           && memoryBytes >= crypto_pwhash_MEMLIMIT_MIN && memoryBytes <= crypto_pwhash_MEMLIMIT_MAX;
}

// The ceiling is twice the moderate limits (6 passes and 512 MiB), raised to own's values where
// own asks for more. For example, own = {4 passes, 1 GiB} gives {6, 1 GiB}.
PassphraseLimits PassphraseLimits::largestFromServer(PassphraseLimits own)
{
    const PassphraseLimits twice{2 * moderate().passes, 2 * moderate().memoryBytes};
    return {std::max(twice.passes, own.passes), std::max(twice.memoryBytes, own.memoryBytes)};
}

// The floor is the interactive limits, lowered to own's values where own asks for less, so limits
// equal to own always fall inside the accepted range.
PassphraseLimits PassphraseLimits::leastFromServer(PassphraseLimits own)
{
    return {std::min(interactive().passes, own.passes), std::min(interactive().memoryBytes, own.memoryBytes)};
}

bool PassphraseLimits::acceptedFromServer(PassphraseLimits own) const
{
    const PassphraseLimits least = leastFromServer(own);
    const PassphraseLimits most = largestFromServer(own);
    return valid() && passes >= least.passes && passes <= most.passes && memoryBytes >= least.memoryBytes
           && memoryBytes <= most.memoryBytes;
}

RecordKey::RecordKey(QByteArray key, QByteArray salt, PassphraseLimits limits)
    : m_key(std::move(key))
    , m_salt(std::move(salt))
    , m_limits(limits)
{}

RecordKey::RecordKey(const RecordKey &other) = default;

// The old key is wiped before its buffer is replaced. Self-assignment is skipped so that the key
// is not wiped just before being copied from itself.
RecordKey &RecordKey::operator=(const RecordKey &other)
{
    if (this != &other) {
        wipe(m_key);
        m_key = other.m_key;
        m_salt = other.m_salt;
        m_limits = other.m_limits;
    }
    return *this;
}

RecordKey::~RecordKey()
{
    wipe(m_key);
}

RecordKey RecordKey::derive(const QString &passphrase, const QByteArray &salt, PassphraseLimits limits)
{
    startSodium();
    // The salt length and the limits are checked first, because crypto_pwhash reads exactly
    // saltSize bytes of salt.
    if (salt.size() != saltSize || !limits.valid())
        throw std::runtime_error("The passphrase's salt or limits are not valid.");
    QByteArray utf8 = passphrase.toUtf8();
    QByteArray key(keySize, Qt::Uninitialized);
    const int failed =
        crypto_pwhash(bytesOf(key), quint64(key.size()), utf8.constData(), quint64(utf8.size()), bytesOf(salt),
                      limits.passes, size_t(limits.memoryBytes), crypto_pwhash_ALG_ARGON2ID13);
    // The UTF-8 copy of the passphrase is zeroed whether or not derivation succeeded.
    wipe(utf8);
    // The limits were already checked as valid, so a failure here is reported as a lack of memory.
    if (failed != 0)
        throw std::runtime_error("There is not enough memory to derive the key from the passphrase.");
    return RecordKey(std::move(key), salt, limits);
}

std::optional<RecordKey> RecordKey::fromBytes(const QByteArray &key, const QByteArray &salt, PassphraseLimits limits)
{
    startSodium();
    if (key.size() != keySize || salt.size() != saltSize || !limits.valid())
        return std::nullopt;
    return RecordKey(key, salt, limits);
}

QByteArray RecordKey::randomSalt()
{
    startSodium();
    QByteArray salt(saltSize, Qt::Uninitialized);
    randombytes_buf(salt.data(), size_t(salt.size()));
    return salt;
}

QByteArray RecordKey::seal(QByteArrayView plain, QByteArrayView associated) const
{
    // The layout is a 24-byte random nonce, then the ciphertext, then a 16-byte tag. For example,
    // 10 plain bytes give 24 + 10 + 16 = 50 bytes, and the buffer is truncated to the length the
    // library reports.
    QByteArray sealed(nonceSize + plain.size() + tagSize, Qt::Uninitialized);
    unsigned char *nonce = bytesOf(sealed);
    randombytes_buf(nonce, nonceSize);
    unsigned long long length = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + nonceSize, &length, bytesOf(plain), quint64(plain.size()),
                                               bytesOf(associated), quint64(associated.size()), nullptr, nonce,
                                               bytesOf(m_key));
    sealed.truncate(nonceSize + qsizetype(length));
    return sealed;
}

std::optional<QByteArray> RecordKey::open(QByteArrayView sealed, QByteArrayView associated) const
{
    if (sealed.size() < nonceSize + tagSize)
        return std::nullopt;
    QByteArray plain(sealed.size() - nonceSize - tagSize, Qt::Uninitialized);
    unsigned long long length = 0;
    // The nonce is taken from the first 24 bytes. A wrong key, altered bytes or different
    // associated data all make decrypt return non-zero, which gives none.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(bytesOf(plain), &length, nullptr, bytesOf(sealed) + nonceSize,
                                                   quint64(sealed.size() - nonceSize), bytesOf(associated),
                                                   quint64(associated.size()), bytesOf(sealed), bytesOf(m_key))
        != 0)
        return std::nullopt;
    plain.truncate(qsizetype(length));
    return plain;
}

qint64 RecordKey::sealedStreamSize(qint64 plainSize)
{
    // Empty input still makes one final chunk. With libsodium's 24-byte header and 17-byte tag,
    // 65537 plain bytes take two chunks: 24 + 65537 + 2 × 17 = 65595.
    const qint64 chunks = std::max<qint64>(1, (plainSize + chunkSize - 1) / chunkSize);
    return streamHeaderSize + plainSize + chunks * streamTagSize;
}

QByteArray RecordKey::sealStream(QByteArrayView plain) const
{
    crypto_secretstream_xchacha20poly1305_state state;
    const qsizetype chunks = std::max<qsizetype>(1, (plain.size() + chunkSize - 1) / chunkSize);
    QByteArray sealed(sealedStreamSize(plain.size()), Qt::Uninitialized);
    unsigned char *out = bytesOf(sealed);
    crypto_secretstream_xchacha20poly1305_init_push(&state, out, bytesOf(m_key));
    out += streamHeaderSize;
    for (qsizetype chunk = 0; chunk < chunks; ++chunk) {
        // Each slice holds at most chunkSize bytes. The last slice may be shorter, and for empty
        // input the only slice is empty.
        const QByteArrayView part =
            plain.sliced(chunk * chunkSize).first(std::min(chunkSize, plain.size() - chunk * chunkSize));
        // Only the last chunk carries TAG_FINAL, and openStream requires that tag before it
        // accepts the stream.
        const unsigned char tag = chunk + 1 == chunks ? crypto_secretstream_xchacha20poly1305_TAG_FINAL : 0;
        unsigned long long length = 0;
        crypto_secretstream_xchacha20poly1305_push(&state, out, &length, bytesOf(part), quint64(part.size()), nullptr,
                                                   0, tag);
        out += length;
    }
    sodium_memzero(&state, sizeof state);
    return sealed;
}

std::optional<QByteArray> RecordKey::openStream(QByteArrayView sealed) const
{
    if (sealed.size() < streamHeaderSize + streamTagSize)
        return std::nullopt;
    crypto_secretstream_xchacha20poly1305_state state;
    if (crypto_secretstream_xchacha20poly1305_init_pull(&state, bytesOf(sealed), bytesOf(m_key)) != 0)
        return std::nullopt;
    QByteArrayView rest = sealed.sliced(streamHeaderSize);
    QByteArray plain;
    plain.reserve(rest.size());
    bool final = false;
    while (!rest.isEmpty() && !final) {
        // Each sealed chunk is chunkSize + streamTagSize bytes except the last, matching the way
        // sealStream cut the plain bytes.
        const QByteArrayView part = rest.first(std::min(chunkSize + streamTagSize, rest.size()));
        QByteArray chunk(part.size(), Qt::Uninitialized);
        unsigned long long length = 0;
        unsigned char tag = 0;
        if (part.size() < streamTagSize
            || crypto_secretstream_xchacha20poly1305_pull(&state, bytesOf(chunk), &length, &tag, bytesOf(part),
                                                          quint64(part.size()), nullptr, 0)
                   != 0) {
            sodium_memzero(&state, sizeof state);
            return std::nullopt;
        }
        plain.append(chunk.constData(), qsizetype(length));
        // Reading stops at the first final tag. Any bytes after it stay in rest and are rejected
        // below.
        final = tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL;
        rest = rest.sliced(part.size());
    }
    sodium_memzero(&state, sizeof state);
    // Cut short before the final chunk, or bytes after it: not what was sealed.
    if (!final || !rest.isEmpty())
        return std::nullopt;
    return plain;
}

QByteArray RecordKey::keyCheck() const
{
    return seal(checkText, checkContext);
}

bool RecordKey::matchesCheck(QByteArrayView check) const
{
    const std::optional<QByteArray> opened = open(check, checkContext);
    return opened && *opened == QByteArrayView(checkText);
}

} // namespace quorin
