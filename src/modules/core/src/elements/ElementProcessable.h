#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>

class Element;
class QvpFileHandler;
namespace zrd {
class ZRDx;
}

// Mix-in of elements that are processed as jobs: what to work on (scan
// index, project file, input files), where the result goes, the job status,
// the scan-point distance range, the export formats to produce afterwards and
// the scans the job used. Listed after Element in the bases.
class ElementProcessable
{
public:
    // Process status bits.
    enum Status {
        JOB_RUNS = 1,
        JOB_DONE = 2,
        JOB_FAILED = 8,
        JOB_INTERRUPTED = 16,
        JOB_AUTOSTART = 32,
        // Ran, but nothing is computed for it in this edition.
        JOB_NOTCOMPUTED = 0x40000000
    };

    ElementProcessable();

    // Same signature as Element::clone: one override in a class serves both.
    virtual void clone(std::shared_ptr<Element> target);
    // Deletes or resets processed results; the base has none.
    virtual bool cleanProcessed();
    // Image-layer bits of the sheets the job works with.
    virtual quint64 getSheetTypes() const { return m_sheetTypes; }
    virtual void setSheetTypes(quint64 types) { m_sheetTypes = types; }
    virtual std::shared_ptr<zrd::ZRDx> getZRDx() const { return m_zrdx; }
    virtual void setZRDx(std::shared_ptr<zrd::ZRDx> zrdx) { m_zrdx = std::move(zrdx); }
    virtual std::shared_ptr<QvpFileHandler> getQvpFile() const { return m_qvpFile; }
    virtual void setQvpFile(std::shared_ptr<QvpFileHandler> qvp) { m_qvpFile = std::move(qvp); }
    virtual bool getJobFlag() const { return m_jobFlag; }
    virtual void setJobFlag(bool flag) { m_jobFlag = flag; }
    virtual QString getJobText() const { return m_jobText; }
    virtual void setJobText(const QString &text) { m_jobText = text; }
    virtual bool isProcessable() const { return m_processable; }
    virtual void setProcessable(bool processable) { m_processable = processable; }
    virtual int getProcessStatus() const { return m_processStatus; }
    virtual void setProcessStatus(int status) { m_processStatus = status; }
    virtual QStringList getInputFiles() const { return m_inputFiles; }
    virtual void setInputFiles(const QStringList &files) { m_inputFiles = files; }
    virtual QString getOutputFile() const { return m_outputFile; }
    virtual void setOutputFile(const QString &file) { m_outputFile = file; }
    // Index into the force projection names ("none", "planar", ...).
    virtual int getForceProjection() const { return m_forceProjection; }
    virtual void setForceProjection(int projection) { m_forceProjection = projection; }
    // Length unit code of the CAD export.
    virtual int getCadUnit() const { return m_cadUnit; }
    virtual void setCadUnit(int unit) { m_cadUnit = unit; }
    virtual double getRangeMin() const { return m_rangeMin; }
    virtual void setRangeMin(double value) { m_rangeMin = value; }
    virtual double getRangeMax() const { return m_rangeMax; }
    virtual void setRangeMax(double value) { m_rangeMax = value; }

    // Scan ids the job used.
    QList<qint64> &getUsedScans() { return m_usedScans; }
    const QList<qint64> &getUsedScans() const { return m_usedScans; }

    bool isExportType(int code) const;
    // A negative code clears every switch.
    void setExportType(int code, bool on);
    // Codes switched on, ascending.
    QList<int> getExportTypes() const;

    void print(bool full);

    QDomElement toDomExport(QDomDocument &document) const;
    bool fromDomExport(const QDomElement &element);
    // "Process" with the status and the output file, relative to the folder
    // of path unless the element keeps absolute paths.
    QDomElement toDomProcess(QDomDocument &document, const QString &path) const;
    // Reads status and output file; an output path outside the folders of
    // the project that path belongs to is refused (logged, left empty).
    bool fromDomProcess(const QDomNode &node, const QString &path);
    QDomElement toDomUsedScans(QDomDocument &document) const;
    bool fromDomUsedScans(const QDomElement &element);

protected:
    // Destroyed with the element, never through this base.
    ~ElementProcessable() = default;

private:
    const Element *asElement() const;

    quint64 m_sheetTypes = 0;
    std::shared_ptr<zrd::ZRDx> m_zrdx;
    std::shared_ptr<QvpFileHandler> m_qvpFile;
    bool m_jobFlag = false;
    QString m_jobText;
    bool m_processable = true;
    int m_processStatus = 0;
    QStringList m_inputFiles;
    QString m_outputFile;
    int m_forceProjection = 0;
    int m_cadUnit = 0;
    double m_rangeMin = 0.0;
    double m_rangeMax = 1000.0;
    QList<qint64> m_usedScans;
    QMap<int, bool> m_exportTypes;
    // Guards m_exportTypes only.
    mutable QMutex m_exportMutex;
};
