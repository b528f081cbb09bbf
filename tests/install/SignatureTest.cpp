/*
 * Exercises the update-signature path from the raw check up to the file swap.
 * UpdateSignature::verify is run against a table of intact and damaged messages, signatures and
 * keys. AppImageInstall::checkDownload applies the same check to a file on disk together with a
 * length. The tests also cover replace, which moves a downloaded file over the AppImage, and
 * replaceableAppImage, which decides which paths may be swapped. A last test covers
 * AppEnvironment::updatePublicKeyFor, which chooses the trusted key. Every signature comes from a
 * freshly generated TestSigningKey, and files live in a QTemporaryDir that is removed when it goes
 * out of scope, so the tests share no state.
 */
#include "TestSigning.h"
#include "app/AppEnvironment.h"
#include "install/AppImageInstall.h"
#include "install/UpdateSignature.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using UpdateSignature::Verdict;

TEST(UpdateSignature, AcceptsOnlyTheSignedBytesUnderTheTrustedKey)
{
    const TestSigningKey key;
    // A second, independent key gives a signature that is well formed but was made under a key
    // other than the trusted one.
    const TestSigningKey otherKey;
    // The repeated script is 27 bytes, so the release is 2700 bytes and the byte flipped below
    // sits at index 1350.
    const QByteArray release = QByteArray("#!/bin/sh\necho new release\n").repeated(100);
    const QByteArray signature = key.sign(release);
    // An empty signature means key generation or signing failed, which would make every row below
    // meaningless, so the test stops here.
    ASSERT_FALSE(signature.isEmpty());
    QByteArray tampered = release;
    // XOR with 1 flips only the lowest bit of one byte, so the tampered copy keeps the same length
    // and differs in content alone.
    tampered[tampered.size() / 2] = tampered[tampered.size() / 2] ^ 1;

    struct Case
    {
        const char *what;
        QByteArray message;
        QByteArray signature;
        QByteArray key;
        Verdict expected;
    };
    // Each row names its case; the name is streamed into the failure message so a failing row can
    // be told apart. Only an empty signature is Missing: undecodable or truncated signatures (20
    // base64 characters decode to 15 bytes, not 64) count as Mismatch. An empty key or one of 16
    // base64 characters (12 bytes rather than 32) is MalformedKey.
    const Case cases[] = {
        {"good", release, signature, key.publicKeyBase64(), Verdict::Valid},
        {"one bit changed", tampered, signature, key.publicKeyBase64(), Verdict::Mismatch},
        {"cut short", release.left(release.size() - 1), signature, key.publicKeyBase64(), Verdict::Mismatch},
        {"another key's signature", release, otherKey.sign(release), key.publicKeyBase64(), Verdict::Mismatch},
        {"missing", release, QByteArray(), key.publicKeyBase64(), Verdict::Missing},
        {"not base64", release, "@@@@", key.publicKeyBase64(), Verdict::Mismatch},
        {"too short", release, signature.left(20), key.publicKeyBase64(), Verdict::Mismatch},
        {"no key built in", release, signature, QByteArray(), Verdict::MalformedKey},
        {"key of the wrong size", release, signature, QByteArray(16, 'A'), Verdict::MalformedKey},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UpdateSignature::verify(c.message, c.signature, c.key), c.expected) << c.what;
}

// checkDownload reads the whole file at the path and reports one Check value covering readability,
// the announced length, the presence of a signature, a usable key and the signature itself.
TEST(AppImageInstall, DownloadCheckCoversLengthAndSignatureOfTheFile)
{
    const TestSigningKey key;
    QTemporaryDir folder;
    const QString path = folder.filePath("download");
    const QByteArray release(200000, 'x');
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(release);
    file.close();
    const QByteArray signature = key.sign(release);

    using AppImageInstall::Check;
    EXPECT_EQ(AppImageInstall::checkDownload(path, release.size(), signature, key.publicKeyBase64()), Check::Valid);
    // A length of -1 skips the length comparison, as when the feed announces none, and the file
    // still verifies.
    EXPECT_EQ(AppImageInstall::checkDownload(path, -1, signature, key.publicKeyBase64()), Check::Valid);
    // One byte more than the file holds gives WrongLength even though the signature matches the
    // bytes.
    EXPECT_EQ(AppImageInstall::checkDownload(path, release.size() + 1, signature, key.publicKeyBase64()),
              Check::WrongLength);
    // An empty signature is Unsigned, which is kept apart from BadSignature below, where a
    // signature is present but was made over other bytes.
    EXPECT_EQ(AppImageInstall::checkDownload(path, release.size(), {}, key.publicKeyBase64()), Check::Unsigned);
    EXPECT_EQ(AppImageInstall::checkDownload(path, release.size(), key.sign("other"), key.publicKeyBase64()),
              Check::BadSignature);
    // An empty key yields NoTrustedKey, even though file, length and signature are all good.
    EXPECT_EQ(AppImageInstall::checkDownload(path, release.size(), signature, {}), Check::NoTrustedKey);
    // A path that does not exist gives Unreadable before any signature question arises.
    EXPECT_EQ(AppImageInstall::checkDownload(folder.filePath("absent"), -1, signature, key.publicKeyBase64()),
              Check::Unreadable);
}

TEST(AppImageInstall, ReplaceSwapsTheFileAndKeepsItsPermissions)
{
    QTemporaryDir folder;
    const QString appImage = folder.filePath("Tacklet.AppImage");
    QFile old(appImage);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // Owner read/write/execute plus group read/execute, so a mode with group bits is carried over
    // observably by replace.
    const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                      QFileDevice::ReadGroup | QFileDevice::ExeGroup;
    ASSERT_TRUE(QFile::setPermissions(appImage, mode));

    // createDownloadFile returns the path of a new file for the download, and an empty string when
    // none could be made.
    const QString download = AppImageInstall::createDownloadFile(appImage);
    ASSERT_FALSE(download.isEmpty());
    EXPECT_EQ(QFileInfo(download).absolutePath(), folder.path()); // same file system: the rename is atomic
    QFile fresh(download);
    ASSERT_TRUE(fresh.open(QIODevice::WriteOnly));
    fresh.write("new");
    fresh.close();

    // replace returns an empty string on success and a non-empty text on failure, as the call
    // further down shows.
    EXPECT_EQ(AppImageInstall::replace(download, appImage), QString());
    QFile result(appImage);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(result.readAll(), "new");
    // Qt also reports the ReadUser/WriteUser/ExeUser bits for whoever runs the test, so they are
    // masked out and only the owner and group bits are compared.
    EXPECT_EQ(QFile::permissions(appImage) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
              mode);
    EXPECT_FALSE(QFile::exists(download));
    // Hidden files are listed too, so any temporary or dot-file left by the swap would make the
    // count exceed one.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // Nothing to rename: the AppImage stays as it is.
    EXPECT_NE(AppImageInstall::replace(folder.filePath("gone"), appImage), QString());
    // The failed replace leaves the existing AppImage in place.
    EXPECT_TRUE(QFile::exists(appImage));
}

// replaceableAppImage yields a value equal to the resolved path when the file may be swapped, and
// one that tests false otherwise.
TEST(AppImageInstall, OnlyARegularFileInAWritableFolderIsReplaced)
{
    QTemporaryDir folder;
    const QString appImage = folder.filePath("Tacklet.AppImage");
    QFile file(appImage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A symbolic link in the same folder checks that the link's target, not the link, is reported.
    ASSERT_TRUE(QFile::link(appImage, folder.filePath("link.AppImage")));

    EXPECT_EQ(AppImageInstall::replaceableAppImage(appImage), appImage);
    // A link is followed to the file it names.
    EXPECT_EQ(AppImageInstall::replaceableAppImage(folder.filePath("link.AppImage")), appImage);
    EXPECT_FALSE(AppImageInstall::replaceableAppImage(QString()));
    // A relative path is refused outright instead of being resolved against the working directory.
    EXPECT_FALSE(AppImageInstall::replaceableAppImage("Tacklet.AppImage")); // relative
    EXPECT_FALSE(AppImageInstall::replaceableAppImage(folder.path()));      // a folder
    EXPECT_FALSE(AppImageInstall::replaceableAppImage(folder.filePath("absent")));
}

} // namespace

namespace {

// The environment value wins only on the "dev" channel and only when it holds more than
// whitespace. For example, " " falls back to the built-in key, and an empty built-in key on
// "release" stays empty.
TEST(UpdatePublicKey, OnlyADevelopmentBuildTakesAnotherKeyFromTheEnvironment)
{
    EXPECT_EQ(AppEnvironment::updatePublicKeyFor("built-in", "release", "from-env"), "built-in");
    EXPECT_EQ(AppEnvironment::updatePublicKeyFor("built-in", "beta", "from-env"), "built-in");
    EXPECT_EQ(AppEnvironment::updatePublicKeyFor("built-in", "dev", "from-env"), "from-env");
    EXPECT_EQ(AppEnvironment::updatePublicKeyFor("built-in", "dev", " "), "built-in");
    EXPECT_EQ(AppEnvironment::updatePublicKeyFor("", "release", "from-env"), "");
}

} // namespace
