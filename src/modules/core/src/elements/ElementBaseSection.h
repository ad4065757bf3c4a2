#pragma once

#include "elements/Element.h"
#include "elements/ElementProcessable.h"
#include "elements/ElementViewAble.h"
#include "elements/section/ElementDeltaAdapter.h"
#include "elements/section/ElementPDFAdapter.h"

#include <QColor>
#include <QPointF>

// Layout and section sheet element (qvdefs::TYPE_SECTION): a box of six face
// handles in project coordinates (ids 2 to 7, see sectionHandleName) that
// selects the points of a sheet, and the settings of the sheets the
// processing makes of it. The element's projection code is its kind: 1 a
// section (drawn in a top view, looking horizontally), any other code a
// layout (drawn in a front or side view, looking onto a plan).
//
// Box axes: X from handle 3 to handle 2, Y from handle 5 to handle 4, depth
// Z = X x Y; the centre is the midpoint of handles 2 and 3. The geometry is
// derived from the handles whenever it is asked for; "ProjectM" caches the
// box frame for the corners and the forced projections and is refreshed only
// by print and fromDomElement (edits leave it as it was).
//
// Lives on the GUI thread; nothing is locked except the export switches.
class ElementBaseSection : public Element,
                           public ElementProcessable,
                           public ElementViewAble,
                           public ElementDeltaAdapter,
                           public ElementPDFAdapter
{
public:
    // Elevation model of the elevation sheet.
    enum ElevationModel { ELEVATION_NONE = 0, ELEVATION_MINIMUM, ELEVATION_MAXIMUM, ELEVATION_MEAN,
                          ELEVATION_MINMAXMEAN };

    // Defaults from the configuration; the default box 2 x 40 x 6 about the origin.
    ElementBaseSection();
    ~ElementBaseSection() override;

    // One override each for the same-named operations of all bases.
    void print(bool all) override;
    void clone(std::shared_ptr<Element> target) override;
    QDomElement toDomElement(QDomDocument &document, const QString &path) override;
    // False when Process, UsedScans, Sheets, Geometry or one of the six box
    // handles is missing; what was read before stays in the element.
    bool fromDomElement(QDomDocument &document, const QDomElement &node, const QString &path) override;
    // Removes the layout's generated files and the PDF; see the source.
    bool cleanProcessed() override;
    // The sheet kinds and their settings from Process/Sheets; false without Sheets.
    bool readSheets(const QDomElement &process, const QString &path);

    // Read-only box geometry. On an incomplete box (a missing handle) each
    // logs and gives its no-box value: an empty centre, bound 0, direction
    // 64, the identity frame, corners of ones.
    cv::Mat_<double> getBoxCenter() const;
    // Distance of handle 2 to 7 from the centre; 0 for other ids.
    double getBoxBound(int handle) const;
    // View-direction code of the box (1 top ... 32 back, 64 custom).
    int getViewDirection() const;
    // 4x4 frame, project coordinates -> box coordinates.
    cv::Mat_<double> getBoxProjectionM() const;
    // Angle in radians of the X axis on the sheet of the element's own view.
    double getBoxAngle() const;

    // One-step edits of the box (context menu, property page). They need a
    // 4x4 getLivesProjM and handles 2 to 7; without them they log and change
    // nothing. None refreshes "ProjectM".
    // mode 1 levels the X axis horizontally on the element's view, other modes vertically.
    void alignBox(int mode);
    // Swaps handles 2/3 and 6/7: the box is seen from the other side.
    void flipDirection();
    // Turns the X axis to angle (radians) on the element's view.
    void setBoxAngle(double angle);
    // Puts handle 4, 5, 6 or 7 at distance |value| from the centre.
    void setBoxBound(double value, int handle);

    // 4x8 corners in the frame "ProjectM" (filled first when empty).
    virtual cv::Mat_<double> getBoxCorners();
    // Places the box of a new sheet around point of the element's view
    // (mode: that view's projection code 1, 16 or 4); extent is the 4x2
    // bounding box of the scan positions or empty.
    virtual void initSectionBox(int mode, QPointF point, cv::Mat_<double> extent);
    // Moves handle (1: the whole box) to p in the view (projection, view).
    virtual void updateBox(int projection, cv::Mat_<double> view, QPointF p, int handle);
    // Matrix from project to sheet coordinates for processing (the box frame).
    virtual cv::Mat_<double> computeProcProjectionM();
    // 4x4 projection of a force-projection mode (index into
    // qvdefs::ForceProjectionNames); the identity for 0 and unknown modes.
    virtual cv::Mat_<double> getForceProjectionM(int mode);

    virtual bool isStandardView() const { return m_standardView; }
    virtual void setStandardView(bool standard) { m_standardView = standard; }
    // The layout file whose tiles readers of this element open: the file the
    // element is shown from; the standard layouts point at a neighbour.
    virtual QString getReferenceLayout() const { return m_referenceLayout; }
    virtual void setReferenceLayout(const QString &path) { m_referenceLayout = path; }
    // The layout file the merger reads; the element's own output file when
    // none was set and that is a layout file.
    virtual QString getLayoutPath() const;
    virtual void setLayoutPath(const QString &path) { m_layoutPath = path; }
    // The getter shares the data; the setter shares the given matrix.
    virtual cv::Mat_<double> getProjectM() const { return m_projectM; }
    virtual void setProjectM(cv::Mat_<double> motion) { m_projectM = motion; }
    // Background of the layout sheet (the report's page background is
    // ElementPDFAdapter::getBackground).
    virtual QColor getBackground() const { return m_background; }
    virtual void setBackground(QColor color) { m_background = color; }
    virtual int getElevationModel() const { return m_elevationModel; }
    virtual void setElevationModel(int model) { m_elevationModel = model; }
    virtual double getMixRefl() const { return m_mixRefl; }
    virtual void setMixRefl(double weight) { m_mixRefl = weight; }
    virtual double getMixColor() const { return m_mixColor; }
    virtual void setMixColor(double weight) { m_mixColor = weight; }
    virtual double getMixShading() const { return m_mixShading; }
    virtual void setMixShading(double weight) { m_mixShading = weight; }
    virtual double getMixIndex() const { return m_mixIndex; }
    virtual void setMixIndex(double weight) { m_mixIndex = weight; }
    // The weight of a sheet kind whose section setting is its mix
    // (qvdefs::SheetSetting::Mix); 0 and no change for another kind.
    double getSheetMix(quint64 kind) const;
    void setSheetMix(quint64 kind, double weight);
    // Edge length of one sheet pixel, in metres.
    virtual double getTileRes() const { return m_tileRes; }
    virtual void setTileRes(double resolution) { m_tileRes = resolution; }
    // Edge length of one image tile, in metres.
    virtual double getImgTileSize() const { return m_imgTileSize; }
    virtual void setImgTileSize(double size) { m_imgTileSize = size; }
    virtual double getAmplifying() const { return m_amplifying; }
    virtual void setAmplifying(double amplifying) { m_amplifying = amplifying; }
    // Image format code of the sheet images (qvdefs::IMAGEFORMAT).
    virtual int getImgExt() const { return m_imgExt; }
    virtual void setImgExt(int format) { m_imgExt = format; }
    // Drags of handle 2 or 3 keep the direction of the X axis.
    virtual bool isStretch() const { return m_stretch; }
    virtual void setStretch(bool stretch) { m_stretch = stretch; }
    // Distance of handles 6 and 7 from the centre in a new box.
    virtual double getHalfDepth() const { return m_halfDepth; }
    virtual void setHalfDepth(double halfDepth) { m_halfDepth = halfDepth; }
    // The half depth before the project's scale was applied to it (negative:
    // not applied yet), so that scaling it again starts from this value.
    virtual double getUnscaledHalfDepth() const { return m_unscaledHalfDepth; }
    virtual void setUnscaledHalfDepth(double halfDepth) { m_unscaledHalfDepth = halfDepth; }

    // Text of an elevation model code ("maximum" for unknown codes) and back
    // (trimmed, any case; unknown texts give 2).
    static QString mixModelName(int model);
    static int mixModelFromName(const QString &text);

private:
    // Handle id as a 4x1 double point; false when missing or malformed.
    bool handlePoint(int id, cv::Mat_<double> &point) const;
    // Handles 2 to 7 as 4x1 double points; false (and logs with caller)
    // when one is missing.
    bool boxHandles(cv::Mat_<double> (&h)[8], const char *caller) const;
    // The element's own view matrix when it is a finite 4x4 matrix.
    bool livesView(cv::Mat_<double> &view, const char *caller) const;
    // Writes h[2..7] into the handle map when every value is finite; logs
    // and keeps the box otherwise.
    bool commitHandles(const cv::Mat_<double> (&h)[8], const char *caller);

    bool m_standardView = false;
    QString m_referenceLayout;
    QString m_layoutPath;
    cv::Mat_<double> m_projectM;
    QColor m_background = QColor(Qt::white);
    int m_elevationModel = ELEVATION_MAXIMUM;
    double m_mixRefl = 0.0;
    double m_mixColor = 0.0;
    double m_mixShading = 0.0;
    double m_mixIndex = 0.0;
    double m_tileRes = 0.0;
    double m_imgTileSize = 5.0;
    double m_amplifying = 0.0;
    int m_imgExt = 0;
    bool m_stretch = false;
    double m_halfDepth = 0.0625;
    double m_unscaledHalfDepth = -1.0;
};
