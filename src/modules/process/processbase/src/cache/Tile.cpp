/*
 * Deletes a swap tile's file on destruction, books memory changes on the cache's account and logs
 * unreadable files and reads without a lease.
 */
#include "cache/Tile.h"

#include "elements/MemChangeAdapter.h"

#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

Tile::Tile(int fileMode) : m_fileMode(fileMode) {}

Tile::~Tile()
{
    if (m_fileMode == FileSwap && !m_fileName.isEmpty() && QFile::exists(m_fileName)) {
        QFile::remove(m_fileName);
    }
}

void Tile::bookMemory(qint64 delta)
{
    // The pointer is loaded once, since the cache can clear it between the test and the call.
    MemChangeAdapter *account = m_memory.load();
    if (account && delta != 0) {
        account->addMemChange(delta);
    }
}

void Tile::warnUnreadableFile(const QString &path)
{
    static QMutex mutex;
    static QSet<QString> named;
    // The set is shared by all threads, hence the lock.
    QMutexLocker lock(&mutex);
    if (named.contains(path)) {
        return;
    }
    named.insert(path);
    qWarning().noquote() << QStringLiteral("Tile file missing or damaged, its tile is shown empty: %1").arg(path);
}

void Tile::logNotTaken() const
{
    qDebug() << getState() << " Detected not used: " << m_column << m_row;
    qDebug() << "Fname: " << m_fileName;
}
