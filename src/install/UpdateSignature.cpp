/*
 * Checks Ed25519 signatures over update bytes, calling OpenSSL functions that are resolved at run
 * time through QLibrary rather than linked. Both entry points decode the base64 key and signature,
 * check their lengths, then verify in one EVP_DigestVerify call; verifyFile maps the file into
 * memory instead of reading it. The checks come in a fixed order: a bad key is reported before a
 * missing signature, and a missing signature before a mismatched one.
 */
#include "UpdateSignature.h"

#include <QFile>
#include <QLibrary>
#include <memory>
#include <openssl/evp.h>
#include <optional>
#include <type_traits>

namespace UpdateSignature {

namespace {

constexpr int keyBytes = 32;
constexpr int signatureBytes = 64;

// OpenSSL's crypto library is loaded the first time an update is checked
// rather than with the program: it is needed for nothing else.
struct Crypto
{
    // Each pointer has the exact type of its OpenSSL function, so calls through it are checked
    // against the header's signature.
    decltype(&EVP_PKEY_new_raw_public_key) newRawPublicKey = nullptr;
    decltype(&EVP_PKEY_free) freeKey = nullptr;
    decltype(&EVP_MD_CTX_new) newContext = nullptr;
    decltype(&EVP_MD_CTX_free) freeContext = nullptr;
    decltype(&EVP_DigestVerifyInit) verifyInit = nullptr;
    decltype(&EVP_DigestVerify) verify = nullptr;

    // A library with even one function missing counts as not loaded, so verifyBytes never calls a
    // null pointer.
    bool isLoaded() const { return newRawPublicKey && freeKey && newContext && freeContext && verifyInit && verify; }
};

const Crypto &crypto()
{
    // As a function-local static, this is initialised once and thread-safely. A failed load is
    // cached as well, so it is not retried.
    static const Crypto loaded = [] {
        Crypto functions;
        // The version argument 3 makes QLibrary look for libcrypto.so.3 rather than an unversioned
        // name.
        QLibrary library(QStringLiteral("crypto"), 3);
        if (!library.load())
            return functions;
        const auto resolve = [&library](auto &function, const char *name) {
            // resolve returns null for a missing symbol, which isLoaded then catches.
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
        };
        resolve(functions.newRawPublicKey, "EVP_PKEY_new_raw_public_key");
        resolve(functions.freeKey, "EVP_PKEY_free");
        resolve(functions.newContext, "EVP_MD_CTX_new");
        resolve(functions.freeContext, "EVP_MD_CTX_free");
        resolve(functions.verifyInit, "EVP_DigestVerifyInit");
        resolve(functions.verify, "EVP_DigestVerify");
        // Kept loaded for the life of the program.
        return functions;
    }();
    return loaded;
}

std::optional<QByteArray> decodeBase64(const QByteArray &text)
{
    // Abort mode turns any character outside the base64 alphabet into a failure instead of
    // skipping it. Surrounding whitespace, such as a trailing newline, is trimmed first.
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
    // A signature text that is empty or only whitespace is Missing. It is checked after the key,
    // so a broken key is reported first.
    if (signatureBase64.trimmed().isEmpty())
        return Verdict::Missing;
    const std::optional<QByteArray> signature = decodeBase64(signatureBase64);
    // Text that decodes to anything other than 64 bytes is a Mismatch, not Missing.
    if (!signature || signature->size() != signatureBytes)
        return Verdict::Mismatch;

    // Without the library nothing can be shown to be signed.
    const Crypto &ssl = crypto();
    if (!ssl.isLoaded())
        return Verdict::Mismatch;
    // The unique_ptr frees the key on every return path through the library's own free function.
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publicKey(
        ssl.newRawPublicKey(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(key->constData()),
                            key->size()),
        ssl.freeKey);
    if (!publicKey)
        return Verdict::MalformedKey;
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(ssl.newContext(), ssl.freeContext);
    // The digest argument is null because Ed25519 hashes internally and takes no separate digest.
    if (!context || ssl.verifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1)
        return Verdict::Mismatch;
    // Ed25519 signs the message as a whole (no pre-hash), so it is verified in
    // one call.
    const int result = ssl.verify(context.get(), reinterpret_cast<const unsigned char *>(signature->constData()),
                                  signature->size(), message, size);
    // Only 1 means verified; 0 and negative error codes both become Mismatch.
    return result == 1 ? Verdict::Valid : Verdict::Mismatch;
}

} // namespace

Verdict verify(const QByteArray &message, const QByteArray &signatureBase64, const QByteArray &publicKeyBase64)
{
    static const unsigned char empty = 0;
    // An empty message is passed as the address of a static byte with size 0, so OpenSSL always
    // gets a non-null pointer.
    const auto *bytes = message.isEmpty() ? &empty : reinterpret_cast<const unsigned char *>(message.constData());
    return verifyBytes(bytes, size_t(message.size()), signatureBase64, publicKeyBase64);
}

Verdict verifyFile(const QString &path, const QByteArray &signatureBase64, const QByteArray &publicKeyBase64)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Verdict::Unreadable;
    const qint64 size = file.size();
    // An empty file is not mapped; it is verified as an empty message.
    if (size == 0)
        return verify(QByteArray(), signatureBase64, publicKeyBase64);
    uchar *mapped = file.map(0, size);
    // A failed mapping is Unreadable rather than a mismatch. The mapping is released only after
    // verification.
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
