#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A tiny tmpfs mounted on a temporary folder, for running out of space for
// real. Mounting needs the right to (root, outside a locked-down container);
// isMounted() says whether it worked so a test can skip cleanly.
class SmallFileSystem
{
public:
    explicit SmallFileSystem(int kilobytes = 256)
    {
        const int status = QProcess::execute(QStringLiteral("mount"),
                                             {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                              QStringLiteral("size=%1k,mode=0700").arg(kilobytes),
                                              QStringLiteral("tacklet-test"), m_mountPoint.path()});
        m_mounted = status == 0;
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_mountPoint.path()});
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool isMounted() const { return m_mounted; }
    QString path() const { return m_mountPoint.path(); }

    // Takes every free byte with a file of its own; returns false when the
    // file system did not fill up.
    bool fill() const
    {
        QFile filler(path() + QStringLiteral("/.filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'x');
        for (int i = 0; i < 1 << 20; ++i) {
            if (filler.write(block) != block.size()) {
                // Take the last partial block too.
                const QByteArray byte(1, 'x');
                while (filler.write(byte) == 1) {
                }
                return true;
            }
        }
        return false;
    }

private:
    QTemporaryDir m_mountPoint;
    bool m_mounted = false;
};
