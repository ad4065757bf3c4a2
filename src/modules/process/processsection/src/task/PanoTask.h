#pragma once

#include "task/BaseProcessTask.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <opencv2/core.hpp>

#include <memory>

class CImgCache;
class ElementScan;

// The task that turns scans into panorama images. For one scan it reads the
// scan's channels from its container (or renders a virtual scan that has no
// container yet from the other scans of the project); for any other element
// it does so for every scan directly below it on several workers at once,
// as many as the free memory allows. Results can be saved as image files;
// rendered virtual scans are recorded in the scan index.
//
// One task per process (instance()). Callers configure it on the GUI thread
// while it does not run, start the thread and read getPanoViews() after it
// has ended.
//
// Workers of a run share no mutable state: every scan is computed with its
// own ScanContext (the image cache its normals are computed in), a virtual
// rendering links and unlinks only the adapters of its own pipeline, and
// virtual renderings run one at a time because they share the scan source.
class PanoTask : public BaseProcessTask
{
    Q_OBJECT
public:
    // The resources of one scan's computation.
    struct ScanContext {
        // Filled by createNormals, read by createPanoViews.
        std::shared_ptr<CImgCache> imageCache;
    };

    static std::shared_ptr<PanoTask> instance();
    ~PanoTask() override;

    virtual double getContrastEnhancement() const { return m_contrastEnhancement; }
    virtual void setContrastEnhancement(double value) { m_contrastEnhancement = value; }
    // Degrees by which a full-circle panorama overlaps itself; 0 switches
    // cropping off.
    virtual double getOverlapAngle() const { return m_overlapAngle; }
    virtual void setOverlapAngle(double degrees) { m_overlapAngle = degrees; }
    virtual double getMinCorrelation() const { return m_minCorrelation; }
    virtual void setMinCorrelation(double value) { m_minCorrelation = value; }
    virtual QStringList getOutputFiles() const { return m_outputFiles; }
    virtual void setOutputFiles(const QStringList &files) { m_outputFiles = files; }
    virtual bool isFlipHorizontal() const { return m_flipHorizontal; }
    virtual void setFlipHorizontal(bool flip) { m_flipHorizontal = flip; }
    virtual bool isFlipVertical() const { return m_flipVertical; }
    virtual void setFlipVertical(bool flip) { m_flipVertical = flip; }

    // The channels of the last single-scan run, by sheet bit (read after the
    // thread has ended).
    QMap<quint64, cv::Mat> getPanoViews() const { return m_panoViews; }

    // --- channels ---------------------------------------------------------
    // Nine entries indexed by container layer type; an entry is filled when
    // it was asked for and the container has that layer: X, Y, Z as doubles,
    // REFL 8-bit, COLOR 8-bit three channels, VALID 8-bit, all R x C with
    // C = the scan's column count and R = max(C / 2, its row count).
    QList<cv::Mat> getPano(std::shared_ptr<ElementScan> scan, const QList<int> &layerTypes);
    // The channels the scan's render types ask for, by sheet bit; normals
    // use the task's image cache.
    QMap<quint64, cv::Mat> createPanoViews(std::shared_ptr<ElementScan> scan);
    QMap<quint64, cv::Mat> createPanoViews(std::shared_ptr<ElementScan> scan, ScanContext &context);

    // Distance of every valid point from the origin (doubles); empty when
    // X, Y, Z or the validity is missing.
    static cv::Mat createDepthImage(QList<cv::Mat> &pano);
    // (X, Y, Z) of every valid point, (0, 0, 0) elsewhere; empty likewise.
    static cv::Mat createPointsImage(QList<cv::Mat> &pano);
    // Imports the scan's points and validity into a new image cache (the
    // task's, or the context's) and computes the depth and normal sheets
    // there; false only when the import failed.
    bool createNormals(std::shared_ptr<ElementScan> scan);
    bool createNormals(std::shared_ptr<ElementScan> scan, ScanContext &context);

    // Cuts the columns at the right edge that repeat the first column and
    // makes the image 2:1; false when the image was skipped.
    static bool cropOverlap(cv::Mat &image, double overlapAngle, double minCorrelation);

    // --- virtual scans ------------------------------------------------------
    // Renders the virtual scan from the task's scan source, writes its
    // container and records it in the scan index with a preview. False (with
    // the error code set) when an input check failed.
    bool createVirtualPano(std::shared_ptr<ElementScan> scan);

    // --- saving -------------------------------------------------------------
    // Writes the colour (else the reflectance) channel to file, halving the
    // image while the writer refuses it and it is wider than 1024 columns.
    // False when nothing was written.
    bool savePano(const QString &file, QMap<quint64, cv::Mat> &views);
    // Resizes the 8-bit images that reach the target in one direction to
    // exactly the target; false for a target below 1.
    static bool reshapePanos(QList<cv::Mat> &images, int rows, int cols);
    // A panorama image in the channel order the image writer takes: colour
    // (held blue first, as every scan's colour layer) turned red first; other
    // images as they are.
    static cv::Mat inWriterOrder(const cv::Mat &image);
    // Rewrites the scan's entry in its scan index (in memory). A virtual
    // scan gets a whole new entry (with the preview, when given); any other
    // scan changes only its name, motion and status.
    static void updateZRDxEntry(std::shared_ptr<ElementScan> scan, const cv::Mat &preview);

    // --- camera files -----------------------------------------------------------
    // Turns every usable frame of a partner camera's XML file into a virtual
    // scan of the open project (grouped under "Virtual Scans" and entered in
    // the scan index, which is not saved here), the photos copied to
    // "References/" on request. Without addToProject the call only counts:
    // it creates nothing and touches no file. Result: the frames imported
    // (or counted); 0 on any error, with a log line.
    static int parseBrevaskPanoXML(const QString &fileName, bool addToProject, bool copyImages);
    // The same for a TIMMS position file and its photo folder: every photo
    // whose number the file lists becomes a virtual scan (at most 10001).
    // Without createScans the call only counts.
    static int parseTIMMSPanoTXT(const QString &fileName, const QString &imageFolder, bool createScans,
                                 bool copyImages);

    // --- run ------------------------------------------------------------------
    // Bytes per panorama pixel of the scan's computation: the channels its
    // render types read (1 reflectance, 3 colour, 1 validity, 8 per double
    // layer) or, for a virtual scan still to be rendered, the renderer's
    // images. At least 1.
    static qint64 bytesPerPixel(const ElementScan &scan);
    // Workers of an all-scans run: max(1, min(scans, threads, memory / 2B)),
    // B the largest panorama of the scans in bytes.
    static int workerCount(const QList<std::shared_ptr<ElementScan>> &scans, int threads, qint64 availableMemory);

protected:
    PanoTask();
    void run() override;
    // Writes one image file; false when the writer refuses it. The workers of
    // an all-scans run call it at once, each for its own path: an override
    // must be safe to call from several threads.
    virtual bool writeImage(const QString &path, const cv::Mat &image);

private:
    friend class BaseProcessTask;

    bool isVirtualToRender(const ElementScan &scan) const;
    // One scan of an all-scans run; false when the worker is to stop.
    bool runScan(const std::shared_ptr<ElementScan> &scan, int index, int count, QMutex &mutex, int &done);

    double m_contrastEnhancement = 0.0;
    double m_overlapAngle = 5.0;
    double m_minCorrelation = 0.95;
    QMap<quint64, cv::Mat> m_panoViews;
    QStringList m_outputFiles;
    bool m_flipHorizontal = false;
    bool m_flipVertical = false;
    // Virtual renderings share the scan source: one at a time.
    QMutex m_virtualMutex;
};
