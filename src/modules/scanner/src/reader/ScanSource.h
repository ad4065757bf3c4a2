#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QtPlugin>
#include <opencv2/core.hpp>

#include <memory>

class ScanReaderPlugInManager;
class ScanSourceProperties;

namespace zrd {
class ScanLineBlock;
}

// Interface of the scan-reader plug-ins: each plug-in library's root
// component is a QObject that also derives from ScanSource and declares the
// interface id below. The program holds one object per library through a
// shared pointer and deletes it through the virtual destructor.
//
// "scan" is the plug-in's index of a scan within the opened files; -1 means
// the source as a whole. The order of the virtual operations is part of the
// binary interface of the plug-ins: append, never reorder.
//
// Every virtual operation is defined inline, so that a plug-in library
// carries its own copy of the table and needs no symbol of the program. The
// operations other than the pure ones answer "nothing available"; a plug-in
// overrides what it supports.
//
// One object serves every task that asks for its extension; the reading
// operations and setColorDemand are called from task threads.
class ScanSource
{
public:
    // Status of openFiles when the files were opened.
    static constexpr int OPEN_OK = 64;
    // Status of openScan: not enough memory, scan skipped.
    static constexpr int OPEN_SCAN_NO_MEMORY = 0x8000;
    static constexpr int OPEN_SCAN_SKIP = 1024;
    // Status of readBlock that ends the scan.
    static constexpr int READ_END = 0x2000;
    // Status of readBlock when memory ran out while the block was read (the
    // block is left empty).
    static constexpr int READ_NO_MEMORY = 0x8000;

    virtual ~ScanSource() = default;

    // Called once right after loading, with the manager itself.
    virtual void setManager(std::shared_ptr<ScanReaderPlugInManager> manager) = 0;
    // The options of the coming work ("ssp_" keys); called before start().
    virtual void setProperties(std::shared_ptr<ScanSourceProperties> properties)
    {
        Q_UNUSED(properties)
    }
    // True when the plug-in imports scans (import filter and extension list).
    virtual bool isReader() = 0;
    // True when the plug-in exports point clouds (export filter).
    virtual bool isWriter() { return false; }
    // Label of the plug-in's entry in the file-dialog filters.
    virtual QString getDescription() { return QString(); }
    // Scan-source type 0..29 (getScanSourceTypeName).
    virtual int getType() { return 0; }
    // How many scans of the opened files may be converted at once (0 and 1:
    // one).
    virtual int isMultiImportAvailable() { return 1; }
    // Project type suggested by the opened files.
    virtual int getProjectType() { return 0; }
    // Prepares the source for reading; called again when a task releases it.
    virtual void start() = 0;
    // File extensions, lower case, without dot.
    virtual QStringList getExtensions() = 0;
    // Plug-in name, logged when it is loaded.
    virtual QString getName() = 0;
    // Whether the scan's origin is known.
    virtual bool isAvailable(int scan)
    {
        Q_UNUSED(scan)
        return false;
    }
    // Whether the plug-in delivers a requested rectangle of the scan.
    virtual bool isRectReadable(int scan)
    {
        Q_UNUSED(scan)
        return false;
    }
    // Low and high corner (64-bit float points) of the scan's extent.
    virtual void getScanBounds(int scan, cv::Mat &low, cv::Mat &high)
    {
        Q_UNUSED(scan)
        low.release();
        high.release();
    }
    // Opens the input files; OPEN_OK when they were opened.
    virtual int openFiles(const QStringList &files)
    {
        Q_UNUSED(files)
        return 0;
    }
    virtual int getScanCount() { return 0; }
    virtual void getScanIds(QList<int> &ids) { ids.clear(); }
    virtual QString getScanName(int scan)
    {
        Q_UNUSED(scan)
        return QString();
    }
    virtual QString getScanInfo(int scan)
    {
        Q_UNUSED(scan)
        return QString();
    }
    virtual QString getScanText(int scan)
    {
        Q_UNUSED(scan)
        return QString();
    }
    // Status before the scan is read: OPEN_SCAN_NO_MEMORY, OPEN_SCAN_SKIP or
    // anything else to read it.
    virtual int openScan(int scan)
    {
        Q_UNUSED(scan)
        return OPEN_SCAN_SKIP;
    }
    virtual void closeScan(int scan) { Q_UNUSED(scan) }
    virtual bool hasReflectance(int scan)
    {
        Q_UNUSED(scan)
        return false;
    }
    virtual bool hasColor(int scan)
    {
        Q_UNUSED(scan)
        return false;
    }
    virtual bool isScanEnabled(int scan)
    {
        Q_UNUSED(scan)
        return false;
    }
    // Called after the block loop of a scan, before closeScan.
    virtual void endRead() {}
    virtual void getScanSize(int scan, int &rows, int &cols)
    {
        Q_UNUSED(scan)
        rows = 0;
        cols = 0;
    }
    virtual void getScanMatrix(int scan, cv::Mat &matrix)
    {
        Q_UNUSED(scan)
        matrix.release();
    }
    virtual double getMinRange(int scan)
    {
        Q_UNUSED(scan)
        return 0.0;
    }
    // Reads the next block of the scan into block. The caller sets the
    // block's row and column range to the wanted rectangle (only when
    // isRectReadable) or to -1 (the plug-in chooses). At the end of the scan
    // the plug-in leaves the pointer empty; the caller also stops on READ_END.
    virtual int readBlock(int scan, std::shared_ptr<zrd::ScanLineBlock> &block)
    {
        Q_UNUSED(scan)
        block.reset();
        return READ_END;
    }
    // The scan's 4x4 64-bit float motion.
    virtual void getScanMotion(int scan, cv::Mat &motion)
    {
        Q_UNUSED(scan)
        motion = cv::Mat::eye(4, 4, CV_64F);
    }

    // Implemented by the program, not by the plug-ins.

    // Name of a scan-source type ("none", "faro", ... "Artec"); "UNKNOWN"
    // outside 0..29.
    static QString getScanSourceTypeName(int type);
    // Stores whether the current consumer wants reflectance and colour.
    void setColorDemand(bool reflectance, bool color);
    // Rectangle (x, y) spanned by the translations of the scan motions; the
    // null rectangle when there is none or the first one is empty.
    QRectF getScansBoundingRect() const;

protected:
    bool reflectanceDemand = false;
    bool colorDemand = false;
    // 4x4 64-bit float motions of the scans of the opened files, by scan,
    // filled by the plug-in.
    QMap<int, cv::Mat> scanMotions;
};

#define ScanSource_iid "com.quarvind.Plugin.ScanSource/1.0"
Q_DECLARE_INTERFACE(ScanSource, ScanSource_iid)
