#include "UpdateSignature.h"

#include <QFile>
#include <memory>
#include <openssl/evp.h>
#include <optional>

namespace UpdateSignature {

namespace {

constexpr int keyBytes = 32;
constexpr int signatureBytes = 64;

std::optional<QByteArray> decodeBase64(const QByteArray &text)
{
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

Verdict verifyBytes(const unsigned char *message, size_t size, const QByteArray &signatureBase64,
                    const QByteArray &publicKeyBase64)
{
    const std::optional<QByteArray> key = decodeBase64(publicKeyBase64);
    if (!key || key->size() != keyBytes)
        return Verdict::MalformedKey;
    if (signatureBase64.trimmed().isEmpty())
        return Verdict::Missing;
    const std::optional<QByteArray> signature = decodeBase64(signatureBase64);
    if (!signature || signature->size() != signatureBytes)
        return Verdict::Mismatch;

    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publicKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char *>(key->constData()), key->size()),
        &EVP_PKEY_free);
    if (!publicKey)
        return Verdict::MalformedKey;
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1)
        return Verdict::Mismatch;
    // Ed25519 signs the message as a whole (no pre-hash), so it is verified in
    // one call.
    const int result = EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature->constData()),
                                        signature->size(), message, size);
    return result == 1 ? Verdict::Valid : Verdict::Mismatch;
}

} // namespace

Verdict verify(const QByteArray &message, const QByteArray &signatureBase64, const QByteArray &publicKeyBase64)
{
    static const unsigned char empty = 0;
    const auto *bytes = message.isEmpty() ? &empty : reinterpret_cast<const unsigned char *>(message.constData());
    return verifyBytes(bytes, size_t(message.size()), signatureBase64, publicKeyBase64);
}

Verdict verifyFile(const QString &path, const QByteArray &signatureBase64, const QByteArray &publicKeyBase64)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Verdict::Unreadable;
    const qint64 size = file.size();
    if (size == 0)
        return verify(QByteArray(), signatureBase64, publicKeyBase64);
    uchar *mapped = file.map(0, size);
    if (!mapped)
        return Verdict::Unreadable;
    const Verdict verdict = verifyBytes(mapped, size_t(size), signatureBase64, publicKeyBase64);
    file.unmap(mapped);
    return verdict;
}

bool isPublicKey(const QByteArray &publicKeyBase64)
{
    const std::optional<QByteArray> key = decodeBase64(publicKeyBase64);
    return key && key->size() == keyBytes;
}

} // namespace UpdateSignature
