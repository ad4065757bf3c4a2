#pragma once

#include "reader/ScanSource.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>

#include <memory>

namespace zrd {
class ZRDReader;
class ZRDx;
} // namespace zrd

// The program's own scan source: reads the scans of a scan index (".zrdx")
// from their containers. It is compiled into the program and always held by
// the reader plug-in manager, so a project whose input is its own index (a
// virtual scan renders from the other scans of the project) needs no
// plug-in. It reads only; it never changes the index or a container.
//
// Scan ids are the ids of the index entries. openFiles loads the first file
// as the index; names, container files, grid sizes, availability and motions
// (in project coordinates) come from the entries. openScan opens the
// container; readBlock hands out its stored blocks one after the other, in
// the order the container lists them. Passwords of protected containers come
// from the properties ("ssp_zrdEncrPWD": a map from decimal scan id to
// password, or one password for all) and are kept in memory only.
//
// The members are guarded by one mutex: the object is shared between tasks.
class ZRDxSource : public ScanSource
{
public:
    static constexpr int OPEN_FAILED = 2;
    // openScan: the container is open.
    static constexpr int OPEN_SCAN_OK = 0;
    // readBlock: a block was read.
    static constexpr int READ_OK = 0;

    ZRDxSource();
    ~ZRDxSource() override;

    void setManager(std::shared_ptr<ScanReaderPlugInManager> manager) override;
    void setProperties(std::shared_ptr<ScanSourceProperties> properties) override;
    bool isReader() override { return true; }
    QString getDescription() override;
    int getType() override { return 12; } // "Zrdx"
    void start() override;
    QStringList getExtensions() override;
    QString getName() override;
    bool isAvailable(int scan) override;
    void getScanBounds(int scan, cv::Mat &low, cv::Mat &high) override;

    int openFiles(const QStringList &files) override;
    int getScanCount() override;
    void getScanIds(QList<int> &ids) override;
    QString getScanName(int scan) override;
    // The container file of the scan.
    QString getScanInfo(int scan) override;
    int openScan(int scan) override;
    void closeScan(int scan) override;
    bool hasReflectance(int scan) override;
    bool hasColor(int scan) override;
    bool isScanEnabled(int scan) override;
    void endRead() override;
    void getScanSize(int scan, int &rows, int &cols) override;
    int readBlock(int scan, std::shared_ptr<zrd::ScanLineBlock> &block) override;
    void getScanMotion(int scan, cv::Mat &motion) override;

private:
    bool known(int scan) const { return index && ids.contains(scan); }
    QString passwordFor(int scan) const;
    // The layer type whose chunk positions list the blocks of the open
    // container.
    int blockLayer() const;

    mutable QMutex mutex;
    std::shared_ptr<ScanSourceProperties> properties;
    std::unique_ptr<zrd::ZRDx> index;
    QList<int> ids;
    // Reading state of the open scan.
    std::unique_ptr<zrd::ZRDReader> reader;
    int openScanId = -1;
    int nextBlock = 0;
};
