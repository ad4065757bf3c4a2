#pragma once

#include "elements/Element.h"
#include "elements/ElementProcessable.h"
#include "elements/ElementViewAble.h"

#include <QColor>
#include <QList>
#include <QString>
#include <opencv2/core.hpp>

#include <memory>

class Patchlet;
namespace zrd {
class ZRDx;
}

// The project's record of one scan position: which scan of the scan index it
// is, its pose, registration state, how its panorama is shown, and the caches
// the viewers attach to it (angle maps, patchlets, level-of-detail index).
// The scan does not persist itself; the project manager fills it from the
// scan index. Accessors take no lock.
class ElementScan : public Element, public ElementProcessable, public ElementViewAble
{
public:
    // Registration status bits (getRegStatus).
    enum RegStatus : int {
        REG_DISABLED = 0x01,
        REG_UNIMPORTED = 0x02,
        REG_REGISTERED = 0x04,
        REG_EXTERN = 0x08,
        REG_UNNAMED = 0x10, // no status word; coloured orange
        REG_GPS = 0x20,
        REG_ORIGIN = 0x40,
        REG_VIRTUAL = 0x80,
    };

    ElementScan();
    ~ElementScan() override;

    // One definition for the same-named operations of both bases: the base
    // parts, then (for a scan target) the scan's own durable settings. The
    // password, view direction, group number, patchlets and level-of-detail
    // container stay the target's own.
    void clone(std::shared_ptr<Element> target) override;
    void print(bool full) override;
    // A virtual scan becomes Unimported; render types and the point distance
    // window return to their settings. Always false.
    bool cleanProcessed() override;
    // The scan's durable state lives in the scan index: its XML node is the
    // base node, and reading it reads nothing.
    QDomElement toDomElement(QDomDocument &document, const QString &path) override;
    bool fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path) override;

    virtual bool isVirtual() const { return (m_regStatus & REG_VIRTUAL) != 0; }
    virtual qint64 getScanID() const { return m_scanId; }
    virtual void setScanID(qint64 id) { m_scanId = id; }
    // Kept in memory only: never written to a file or a log line.
    virtual QString getPassword() const { return m_password; }
    virtual void setPassword(const QString &password) { m_password = password; }
    virtual double getPointAccuracy() const { return m_pointAccuracy; }
    virtual void setPointAccuracy(double accuracy) { m_pointAccuracy = accuracy; }
    virtual cv::Mat_<double> getMotion() const { return m_motion; }
    virtual void setMotion(cv::Mat_<double> motion) { m_motion = motion; }
    virtual cv::Mat_<double> getMotionCovariance() const { return m_motionCovariance; }
    virtual void setMotionCovariance(cv::Mat_<double> covariance) { m_motionCovariance = covariance; }
    virtual cv::Mat_<double> getInclinometer() const { return m_inclinometer; }
    virtual void setInclinometer(cv::Mat_<double> inclinometer) { m_inclinometer = inclinometer; }
    virtual cv::Mat_<double> getPositionDeviation() const { return m_positionDeviation; }
    virtual void setPositionDeviation(cv::Mat_<double> deviation) { m_positionDeviation = deviation; }
    virtual bool isRectLinear() const { return m_rectLinear; }
    virtual void setRectLinear(bool rectLinear) { m_rectLinear = rectLinear; }
    // Grid size of the panorama (the index's "RowCount" and "ColCount").
    virtual qint64 getPanoRows() const { return m_panoRows; }
    virtual void setPanoRows(qint64 rows) { m_panoRows = rows; }
    virtual qint64 getPanoCols() const { return m_panoCols; }
    virtual void setPanoCols(qint64 cols) { m_panoCols = cols; }
    virtual bool isUpright() const { return m_upright; }
    virtual void setUpright(bool upright) { m_upright = upright; }
    virtual QColor getScanColor() const { return m_scanColor; }
    virtual void setScanColor(const QColor &color) { m_scanColor = color; }
    virtual cv::Mat_<double> getViewDirection() const { return m_viewDirection; }
    virtual void setViewDirection(cv::Mat_<double> direction) { m_viewDirection = direction; }
    virtual double getViewAngle() const { return m_viewAngle; }
    virtual void setViewAngle(double angle) { m_viewAngle = angle; }
    virtual int getRegStatus() const { return m_regStatus; }
    virtual void setRegStatus(int status) { m_regStatus = status; }
    virtual int getGroupNumber() const { return m_groupNumber; }
    virtual void setGroupNumber(int group) { m_groupNumber = group; }
    virtual cv::Mat_<double> getGPSPosition() const { return m_gpsPosition; }
    virtual void setGPSPosition(cv::Mat_<double> position) { m_gpsPosition = position; }
    // Horizontal angle of every panorama column (1 x columns).
    virtual cv::Mat_<double> getPhiMap() const { return m_phiMap; }
    virtual void setPhiMap(cv::Mat_<double> map) { m_phiMap = map; }
    // Polar angle of every panorama row (rows x 1).
    virtual cv::Mat_<double> getThetaMap() const { return m_thetaMap; }
    virtual void setThetaMap(cv::Mat_<double> map) { m_thetaMap = map; }
    virtual QList<std::shared_ptr<Patchlet>> getPatchlets() const { return m_patchlets; }
    virtual void setPatchlets(const QList<std::shared_ptr<Patchlet>> &patchlets) { m_patchlets = patchlets; }
    virtual quint64 getRenderTypes() const { return m_renderTypes; }
    virtual void setRenderTypes(quint64 types) { m_renderTypes = types; }
    virtual bool isOpenPlanar() const { return m_openPlanar; }
    virtual void setOpenPlanar(bool planar) { m_openPlanar = planar; }
    virtual int getMaxVisCols() const { return m_maxVisCols; }
    virtual void setMaxVisCols(int cols) { m_maxVisCols = cols; }
    virtual int getMaxVisRows() const { return m_maxVisRows; }
    virtual void setMaxVisRows(int rows) { m_maxVisRows = rows; }
    virtual double getPointSize() const { return m_pointSize; }
    virtual void setPointSize(double size) { m_pointSize = size; }
    virtual double getSinglePointPatchSize() const { return m_singlePointPatchSize; }
    virtual void setSinglePointPatchSize(double size) { m_singlePointPatchSize = size; }
    virtual double getFillPatchSize() const { return m_fillPatchSize; }
    virtual void setFillPatchSize(double size) { m_fillPatchSize = size; }
    virtual QString getBackgroundImage() const { return m_backgroundImage; }
    virtual void setBackgroundImage(const QString &path) { m_backgroundImage = path; }
    virtual QString getPreviewFile() const { return m_previewFile; }
    virtual void setPreviewFile(const QString &path) { m_previewFile = path; }
    virtual int getSourceType() const { return m_sourceType; }
    virtual void setSourceType(int type) { m_sourceType = type; }
    virtual QString getSourceFile() const { return m_sourceFile; }
    virtual void setSourceFile(const QString &path) { m_sourceFile = path; }
    virtual int getSourceIndex() const { return m_sourceIndex; }
    virtual void setSourceIndex(int index) { m_sourceIndex = index; }
    // Ticked for the 3D view: its level-of-detail cloud is built and shown.
    virtual bool isLODEnabled() const { return m_lodEnabled; }
    virtual void setLODEnabled(bool enabled) { m_lodEnabled = enabled; }
    // The attached level-of-detail block index (null when none).
    virtual std::shared_ptr<zrd::ZRDx> getLODContainer() const { return m_lodContainer; }
    virtual void setLODContainer(std::shared_ptr<zrd::ZRDx> container) { m_lodContainer = std::move(container); }

    // The status words in the order Disabled, Registered, Extern, GPS, Origin,
    // Virtual, Unimported, separated by one blank; "None" for status 0.
    QString getRegStatusText() const;
    // Marker and table colour. A feature count >= 0 colours by the count
    // (>= 5 green, 3..4 yellow, else red); a negative count by the status
    // (Disabled grey, Origin magenta, Registered/Extern green, alpha 64;
    // bit 0x10 orange "#64FFA500"; else fully transparent).
    QColor getRegStatusColor(int featureCount) const;
    // A scan without panorama grid always counts as registered; otherwise it
    // needs a pose and one of Registered, Extern, Origin or Virtual.
    bool isRegistered() const;

    // "reflection" for bit 20, "color" for bit 21, "points" for bit 24, in
    // this order, joined by commas; other bits are ignored, no bit gives "".
    static QString renderTypesToString(int renderTypes);
    // The bits whose words the text contains (case-sensitive).
    static quint64 renderTypesFromString(const QString &text);

private:
    void resetRenderSettings();

    qint64 m_scanId = -1;
    QString m_password;
    double m_pointAccuracy = 0.001;
    cv::Mat_<double> m_motion;
    cv::Mat_<double> m_motionCovariance;
    cv::Mat_<double> m_inclinometer;
    cv::Mat_<double> m_positionDeviation;
    bool m_rectLinear = true;
    qint64 m_panoRows = 4000;
    qint64 m_panoCols = 8000;
    bool m_upright = true;
    QColor m_scanColor{0, 255, 0, 128};
    cv::Mat_<double> m_viewDirection;
    double m_viewAngle = 0.0;
    int m_regStatus = 0;
    int m_groupNumber = -1;
    cv::Mat_<double> m_gpsPosition;
    cv::Mat_<double> m_phiMap;
    cv::Mat_<double> m_thetaMap;
    QList<std::shared_ptr<Patchlet>> m_patchlets;
    quint64 m_renderTypes = 0x100000;
    bool m_openPlanar = true;
    int m_maxVisCols = 0;
    int m_maxVisRows = 0;
    double m_pointSize = 0.01;
    double m_singlePointPatchSize = 0.02;
    double m_fillPatchSize = 0.02;
    QString m_backgroundImage;
    QString m_previewFile;
    int m_sourceType = 12;
    QString m_sourceFile;
    int m_sourceIndex = 0;
    bool m_lodEnabled = false;
    std::shared_ptr<zrd::ZRDx> m_lodContainer;
};

// Number of scans neither Disabled nor Virtual.
int countActiveScans(const QList<std::shared_ptr<ElementScan>> &scans);
// Writes the bytes to the file, replacing an existing one; the old file stays
// as it was when the new one cannot be put in its place.
bool writeByteArrayFile(const QString &path, const QByteArray &data);
