/*
 * Wraps an OpenSSL Ed25519 private key for tests: construction generates one, publicKeyBase64
 * exports its raw public half and sign signs a whole message, both returning base64. Any OpenSSL
 * failure leaves m_key null or yields an empty QByteArray instead of throwing, which callers check
 * with isEmpty. The unique_ptr member with its deleter frees the key and makes the class
 * move-only.
 */
#pragma once

// A fresh Ed25519 key pair for signing test downloads, made with OpenSSL.
#include <QByteArray>
#include <memory>
#include <openssl/evp.h>

class TestSigningKey
{
public:
    TestSigningKey()
    {
        // If the context cannot be made or keygen fails, key stays null and m_key holds null, so
        // later calls return empty arrays.
        EVP_PKEY_CTX *context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY *key = nullptr;
        if (context && EVP_PKEY_keygen_init(context) == 1)
            EVP_PKEY_keygen(context, &key);
        EVP_PKEY_CTX_free(context);
        m_key.reset(key);
    }

    // The raw 32-byte public key, base64.
    QByteArray publicKeyBase64() const
    {
        // An Ed25519 public key is 32 bytes; size is in-out and receives the count actually
        // written.
        unsigned char raw[32];
        size_t size = sizeof raw;
        if (!m_key || EVP_PKEY_get_raw_public_key(m_key.get(), raw, &size) != 1)
            return {};
        return QByteArray(reinterpret_cast<const char *>(raw), qsizetype(size)).toBase64();
    }

    // The 64-byte signature of the whole message, base64.
    QByteArray sign(const QByteArray &message) const
    {
        unsigned char signature[64];
        size_t size = sizeof signature;
        EVP_MD_CTX *context = EVP_MD_CTX_new();
        // Ed25519 signs the message in one pass with no separate digest, hence the null digest and
        // a single EVP_DigestSign call rather than update and final steps.
        const bool signedOk =
            context && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_key.get()) == 1 &&
            EVP_DigestSign(context, signature, &size, reinterpret_cast<const unsigned char *>(message.constData()),
                           size_t(message.size())) == 1;
        EVP_MD_CTX_free(context);
        return signedOk ? QByteArray(reinterpret_cast<const char *>(signature), qsizetype(size)).toBase64()
                        : QByteArray();
    }

private:
    struct Free
    {
        void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
    };
    std::unique_ptr<EVP_PKEY, Free> m_key;
};
