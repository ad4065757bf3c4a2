#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>

namespace kvtest {

// While alive, files of this process cannot grow beyond `bytes`: a write past
// it fails with EFBIG like on a full disk (SIGXFSZ is ignored meanwhile).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = m_old;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// A folder of a few megabytes: a tmpfs of that size mounted on a fresh
// folder for the object's life (root only; isMounted() false otherwise, and
// the caller skips). fill() writes a file until the folder is full.
class SmallFolder
{
public:
    SmallFolder(const QString &path, qint64 bytes) : m_path(path)
    {
        QDir().mkpath(path);
        const QByteArray options = "size=" + QByteArray::number(bytes);
        m_mounted = ::mount("tmpfs", path.toLocal8Bit().constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallFolder()
    {
        if (m_mounted) {
            ::umount2(m_path.toLocal8Bit().constData(), MNT_DETACH);
        }
    }
    SmallFolder(const SmallFolder &) = delete;
    SmallFolder &operator=(const SmallFolder &) = delete;

    bool isMounted() const { return m_mounted; }
    const QString &path() const { return m_path; }
    QString fillerPath() const { return m_path + QStringLiteral("/filler.bin"); }
    // Fills the folder to the last byte.
    void fill() const
    {
        QFile filler(fillerPath());
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append)) {
            return;
        }
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        // The last partial block: byte by byte.
        while (filler.write("x", 1) == 1 && filler.flush()) {
        }
    }
    void free() const { QFile::remove(fillerPath()); }

private:
    QString m_path;
    bool m_mounted = false;
};

inline QStringList entriesOf(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace kvtest
