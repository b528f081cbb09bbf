#pragma once

#include <QByteArray>
#include <QString>

// Ed25519 signatures of downloaded updates. Keys and signatures travel as
// base64 text: a key is the raw 32-byte public key, a signature 64 bytes.
namespace UpdateSignature {

enum class Verdict {
    Valid,
    Missing,      // no signature to check
    Mismatch,     // the signature does not belong to these bytes and this key
    MalformedKey, // the built-in key is not an Ed25519 public key
    Unreadable,   // the file could not be read
};

Verdict verify(const QByteArray &message, const QByteArray &signatureBase64, const QByteArray &publicKeyBase64);
// The whole file, mapped rather than copied.
Verdict verifyFile(const QString &path, const QByteArray &signatureBase64, const QByteArray &publicKeyBase64);

// True when the text decodes to a 32-byte key.
bool isPublicKey(const QByteArray &publicKeyBase64);

} // namespace UpdateSignature
