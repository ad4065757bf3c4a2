#pragma once

// Level-of-detail data for the point-cloud tests, made by the level-of-detail
// builder from a small synthetic scan, and helpers that drive the updater's
// pools and queued completions to the end.

#include "ScanFixture.h"
#include "defs/ElementTypes.h"
#include "elements/ElementScan.h"
#include "index/ZRDx.h"
#include "lod/LODScanRunner.h"
#include "qt3d/Qt3DPointCloudUpdater.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QTemporaryDir>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <random>

namespace pcfixture {

// A cluster near one corner and points spread over the cube: the cluster
// reaches the fine levels, the spread fills the coarse ones.
inline scanfixture::ScanSpec clusteredSpec(bool refl, bool color)
{
    scanfixture::ScanSpec s;
    s.rows = 40;
    s.cols = 90;
    s.blockRows = 20;
    s.blockCols = 30;
    s.refl = refl;
    s.color = color;
    s.point = [](int r, int c) {
        std::mt19937 rng(r * 1000 + c);
        std::uniform_real_distribution<double> wide(-120.0, 120.0);
        std::uniform_real_distribution<double> narrow(0.0, 0.05);
        if ((r + c) % 3 == 0) {
            return cv::Vec3d(wide(rng), wide(rng), wide(rng));
        }
        return cv::Vec3d(1.0 + narrow(rng), 2.0 + narrow(rng), -3.0 + narrow(rng));
    };
    return s;
}

struct LodScan {
    QTemporaryDir dir;
    std::shared_ptr<ElementScan> scan;
    QString indexPath;

    // A fresh index object for the scan that has read nothing yet, as a
    // project that has just been opened holds it.
    void attachUnreadIndex()
    {
        auto index = std::make_shared<zrd::ZRDx>();
        index->create(indexPath);
        scan->setLODContainer(index);
    }
};

// Builds the level-of-detail data of a scan of the given samples with the
// level-of-detail builder.
inline std::unique_ptr<LodScan> buildLodScan(const scanfixture::ScanSpec &spec)
{
    auto out = std::make_unique<LodScan>();
    out->scan = scanfixture::makeScan(out->dir.path(), spec);
    if (!out->scan) {
        return nullptr;
    }
    out->scan->setName(QStringLiteral("scan"));
    out->scan->setType(qvdefs::TYPE_SCAN);
    out->scan->setLODEnabled(true);
    LODScanRunner runner;
    runner.setScan(out->scan);
    runner.run();
    if (runner.getErrorCode() != 64u || !out->scan->getLODContainer()) {
        return nullptr;
    }
    out->indexPath = out->scan->getLODContainer()->getFilePath();
    return out;
}

inline std::unique_ptr<LodScan> buildLodScan(bool refl = true, bool color = true)
{
    return buildLodScan(clusteredSpec(refl, color));
}

// Adds an entry of level 8 to the index file, its block file a copy of the
// entry's; returns its id (0 on failure).
inline qint64 addLevel8Entry(const QString &indexPath, qint64 fromID)
{
    QFile f(indexPath);
    if (!f.open(QIODevice::ReadOnly)) {
        return 0;
    }
    QDomDocument doc;
    if (!doc.setContent(&f)) {
        return 0;
    }
    f.close();
    QDomElement scans = doc.documentElement().firstChildElement(QStringLiteral("Scans"));
    QDomElement from;
    for (QDomElement s = scans.firstChildElement(QStringLiteral("Scan")); !s.isNull();
         s = s.nextSiblingElement(QStringLiteral("Scan"))) {
        if (s.attribute(QStringLiteral("id")).toLongLong() == fromID) {
            from = s;
        }
    }
    if (from.isNull()) {
        return 0;
    }
    const qint64 id = qint64((quint64(8) << 56) | (quint64(fromID) & ((quint64(1) << 56) - 1)));
    QDomElement entry = from.cloneNode(true).toElement();
    entry.setAttribute(QStringLiteral("id"), QString::number(id));
    entry.setAttribute(QStringLiteral("uuid"), QUuid::createUuid().toString());
    entry.firstChildElement(QStringLiteral("LevelOfDetail")).firstChild().setNodeValue(QStringLiteral("8"));
    const QString file = QString::number(id) + QStringLiteral(".zrd");
    const QString folder = QFileInfo(indexPath).absolutePath();
    if (!QFile::copy(folder + QLatin1Char('/') + from.firstChildElement(QStringLiteral("FilePath")).text(),
                     folder + QLatin1Char('/') + file)) {
        return 0;
    }
    entry.firstChildElement(QStringLiteral("FilePath")).firstChild().setNodeValue(file);
    scans.appendChild(entry);
    QFile out(indexPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(doc.toByteArray()) < 0) {
        return 0;
    }
    return id;
}

// Delivers queued completions until no loader or block runner is left and
// the chains of queued calls that follow them have run out.
inline void drain(Qt3DPointCloudUpdater &updater)
{
    int idle = 0;
    for (int round = 0; round < 100000 && idle < 4; ++round) {
        updater.waitForPools();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        idle = updater.runningBlockRunnerCount() == 0 && updater.runningLoaderCount() == 0 ? idle + 1 : 0;
    }
}

// A gate that block runners wait at until the test opens it.
class Gate
{
public:
    void wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Blocks until n runners wait at the gate.
    void awaitWaiting(int n)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this, n] { return m_waiting >= n; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_waiting = 0;
};

} // namespace pcfixture
