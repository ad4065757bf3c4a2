#pragma once

#include <opencv2/core.hpp>

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace scannerplace {
struct GridPoint;
}

class ScanSource;
class ScanSourceProperties;

// Converts scans of foreign scan files into scan containers (".zrd") and a
// partial scan index listing them. Shared by both forms of the ZrdConverter
// program: the import job (positions chosen by the import) and the direct
// form (every scan of the inputs).
//
// The reader is compiled in and chosen by the lower-case suffix of the first
// input: "ptx" (PTX files) or "ptl" (point lists). One container per
// position is written into the folder of the index path as
// "<scan name>.zrd", never over an existing file (then "<name>_<n>.zrd").
// Options from the scan-source properties: "ssp_zrdcompression" (container
// version), "ssp_maxerror" (coordinate step 2 x maxerror),
// "ssp_unitMultiplier" (coordinates and translations), "ssp_useColor",
// "ssp_zrdcrypto" and "ssp_zrdEncrPWD" (enciphering), and whatever the reader
// takes from them.
//
// A scan's container holds its points around the scanner. A file whose
// points' median lies kScannerReach or more from the origin on an axis is
// read again: points already transformed by the file's header (they lie
// around the header's scanner place) go back into the scanner's frame under
// the header's pose; points in world coordinates under an identity header
// are written around where their scanner stood (found from the grid, else
// the median), to the millimetre, the pose moving them there. Every point
// keeps its place.
//
// On any failure the containers of the run are removed and the index is not
// written. The password is never logged.
class ScanConverter
{
public:
    struct Result
    {
        bool ok = false;
        QStringList containers; // paths written, in position order
        // What the user should know of the conversion, a line each: the
        // scans placed around their points (below).
        QStringList notes;
        // Why the conversion failed, when the computer's resources are the
        // cause ("out of memory while converting scan ..."); empty otherwise.
        QString error;
    };

    // Inside a catch handler: what the exception in flight says about the
    // computer's resources, "out of memory" (std::bad_alloc, OpenCV's
    // failed allocation) or "cannot start a thread" (a thread the system
    // refuses); empty for any other exception.
    static QString resourceShortage();

    // A reader for the suffix ("ptx", "ptl"), or empty.
    static std::shared_ptr<ScanSource> createReader(const QString &suffix);

    // Opens the inputs with the reader of the first file's suffix; false
    // (logged) when there is none or the files do not open.
    bool open(const QStringList &inputs, std::shared_ptr<ScanSourceProperties> properties);
    // After an open() that failed for want of memory or a thread: why.
    QString openError() const { return m_openError; }
    int scanCount() const;

    // A stop request: once set, the conversion ends after the block in hand
    // as a failure (containers removed, no index). May be null.
    void setStop(const std::atomic<bool> *stop) { m_stop = stop; }
    // Told each file the conversion is about to make (a container's partial
    // file, the container) before it makes it; when it says no, the
    // conversion ends there as a failure. May be empty.
    void setBeforeWrite(std::function<bool(const QString &path)> beforeWrite) { m_beforeWrite = std::move(beforeWrite); }
    // Told, just before a container's complete partial file is renamed to
    // the container, both paths (the rename keeps the file's identity);
    // when it says no, the conversion ends there as a failure. May be empty.
    void setBeforePlace(std::function<bool(const QString &partial, const QString &container)> beforePlace)
    {
        m_beforePlace = std::move(beforePlace);
    }

    // Converts the scans at these positions (ids in the index = positions)
    // and writes the index to indexPath. progress (may be empty) is called
    // after each scan with its number (from 1), the count, the scan name and
    // the container path.
    Result convert(const QList<int> &positions, const QString &indexPath,
                   const std::function<void(int, int, const QString &, const QString &)> &progress = {});

    // One scan of the import dock's job form: the scan at position (within
    // input alone) becomes the container output, which must lie in the
    // folder of the index; an existing file there is never overwritten (the
    // first free "<name>_<n>.zrd" is taken instead).
    struct Item
    {
        QString input;
        int position = 0;
        QString output;
    };
    // Converts the items in order, opening each input file alone as the
    // items change to it, and writes the index to indexPath with the ids
    // 0, 1, 2, ... in item order. open() with the first item's input and
    // the job's properties comes first.
    Result convert(const QList<Item> &items, const QString &indexPath,
                   const std::function<void(int, int, const QString &, const QString &)> &progress = {});

private:
    struct Entry;
    struct Target
    {
        QString input;     // empty: the open source
        int position = 0;
        QString requested; // empty: named after the scan
        qint64 id = 0;
    };
    Result run(const QList<Target> &targets, const QString &indexPath,
               const std::function<void(int, int, const QString &, const QString &)> &progress);
    // Writes the scan into container (a temporary file); failures are
    // reported under shownName, the container the user will look for.
    bool convertScan(int position, const QString &container, const QString &shownName, Entry &entry);
    // A scan whose points do not lie around the scanner's place in its file.
    struct Placement {
        enum Kind { AsGiven, AroundPoints, WorldUnderHeader };
        Kind kind = AsGiven;
        cv::Matx44d toContainer = cv::Matx44d::eye(); // file -> container; takes place to the origin
        cv::Matx44d pose = cv::Matx44d::eye();        // the scan's motion
        cv::Vec3d place;                              // the scanner's place in the file's coordinates
        cv::Vec3d filePlace;                          // where the file's header places the scanner
        std::vector<cv::Vec3d> strays;                // far points left out of finding that place
        cv::Vec3d centre;                             // where the points other than those lie
    };
    // One pass of it: the scan's valid points mapped by the placement (as
    // the file gives them when null), and a thinned grid of them (as the
    // file gives them) when sample is given.
    bool writeScan(int position, const QString &container, const QString &shownName, const Placement *placement,
                   std::vector<scannerplace::GridPoint> *sample, Entry &entry);
    // False when the sample's median lies within kScannerReach of the
    // origin on every axis. Else the points are in other coordinates than
    // the scanner's: those the header's pose gives (median or scanner place
    // within kScannerReach of the header's translation, which is not the
    // origin), or unknown ones (world coordinates under an identity header),
    // and the scan goes where its scanner stood (see ScannerPlace.h).
    static bool placeScan(const std::vector<scannerplace::GridPoint> &sample, const cv::Matx44d &header,
                          Placement &placement);
    static constexpr double kScannerReach = 128.0;
    static constexpr std::int64_t kSamplePoints = 200000;

    std::shared_ptr<ScanSource> source;
    std::shared_ptr<ScanSourceProperties> properties;
    QStringList openedInputs;
    const std::atomic<bool> *m_stop = nullptr;
    std::function<bool(const QString &path)> m_beforeWrite;
    std::function<bool(const QString &partial, const QString &container)> m_beforePlace;
    QString m_openError;
};
