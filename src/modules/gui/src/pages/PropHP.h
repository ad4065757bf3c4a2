#pragma once

#include "jobeditor/PropertyBase.h"
#include "strategies/LayoutElevation.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <opencv2/core.hpp>

#include <memory>

class ElementHeightPoint;
class QCheckBox;
class QComboBox;
class QCustomMdiSubWindow;
class QDoubleSpinBox;
class QExpanderWidget;
class QFileTypeSelection;
class QLabel;
class QLineEdit;
class QMetricDoubleSpinBox;
class QMetricLabel;
class QPushButton;
class QSpinBox;

// The widgets of the height-point page.
struct PropHPForm {
    QWidget *scrollAreaWidgetContents = nullptr;
    QExpanderWidget *t_param = nullptr;
    QWidget *w_module = nullptr;
    QComboBox *cb_cadLayer = nullptr;
    QLineEdit *le_pointidentifier = nullptr;
    QSpinBox *sp_pointnumber = nullptr;
    QMetricDoubleSpinBox *sp_pointX = nullptr;
    QMetricDoubleSpinBox *sp_pointY = nullptr;
    QMetricDoubleSpinBox *sp_pointZ = nullptr;
    QDoubleSpinBox *sb_pointinterpolation = nullptr;
    QPushButton *pb_project2elev = nullptr;
    QPushButton *pb_deleteall = nullptr;
    QCheckBox *cb_multiview = nullptr;
    QExpanderWidget *t_process = nullptr;
    QWidget *w_process = nullptr;
    QCheckBox *cb_useOrigin = nullptr;
    QMetricDoubleSpinBox *sp_leftX = nullptr;
    QMetricDoubleSpinBox *sp_leftY = nullptr;
    QMetricDoubleSpinBox *sp_rightX = nullptr;
    QMetricDoubleSpinBox *sp_rightY = nullptr;
    QMetricDoubleSpinBox *sb_raster = nullptr;
    QDoubleSpinBox *sb_angle = nullptr;
    QPushButton *pb_createraster = nullptr;
    QExpanderWidget *t_CAD = nullptr;
    QWidget *w_cad = nullptr;
    QComboBox *cb_dxfunit = nullptr;
    QExpanderWidget *t_file = nullptr;
    QWidget *w_file = nullptr;
    QPushButton *pb_import = nullptr;
    QCheckBox *cb_writeidentifier = nullptr;
    QCheckBox *cb_writePointNumber = nullptr;
    QCheckBox *cb_onlyValid = nullptr;
    QLabel *l_numPointsToExport = nullptr;
    QPushButton *pb_exportHP = nullptr;
    QFileTypeSelection *lw_fileselection = nullptr;

    void setupUi(QScrollArea *area);
};

// Property page of a height point ("3D point"): edits the shown point
// (identifier, number, coordinates, mean area, layer), switches the
// multiview flag of every height point and runs the batch actions on sets
// of points: heights from the layout's elevation sheet, a raster of new
// points, import from a coordinate file, export, deletion.
class PropHP : public PropertyBase
{
    Q_OBJECT
public:
    explicit PropHP(QWidget *parent = nullptr);
    ~PropHP() override;

    void updateView(std::shared_ptr<Element> element) override;
    const PropHPForm &form() const { return ui; }

    // Heights from the elevation sheet of the layout file shown in a view
    // window: straight down in the layout frame (mean window, own pixel or
    // nearest valid pixel), or along each point's normal. False, with
    // nothing changed, when no window shows the file, the list is empty, the
    // layout has no elevation sheet or the sheet cannot be read. With
    // removeFailed the points that got no height leave the list (false when
    // none is left). The model is not told.
    static bool updateElevation(QString layoutFile, QList<std::shared_ptr<Element>> &points,
                                bool removeFailed = false);
    static bool updateElevationNormal(QString layoutFile, QList<std::shared_ptr<Element>> &points,
                                      bool removeFailed = false);
    // The same on a given window (the one that shows the layout).
    static bool updateElevationIn(QCustomMdiSubWindow *window, QList<std::shared_ptr<Element>> &points,
                                  bool removeFailed);
    static bool updateElevationNormalIn(QCustomMdiSubWindow *window, QList<std::shared_ptr<Element>> &points);

    // The view window that shows a layout file: the project manager's,
    // unless a test installed its own lookup (empty restores it).
    using WindowLookup = layoutelevation::WindowLookup;
    static void setWindowLookup(WindowLookup lookup);

    // Positions of the raster in the layout frame (4x1, z = 0), in walk
    // order; count only when positions is null. The rectangle is normalised;
    // step must be positive.
    static qint64 rasterPositions(QRectF rect, double step, double angle, const cv::Mat_<double> &origin,
                                  QList<cv::Mat_<double>> *positions);
    // count numbers for new height points: from first on, each the next one
    // that no height point of the project carries.
    static QList<qint64> freeNumbers(qint64 first, int count);

public slots:
    void onPropertyChanged();
    // Writes the export files of the project's height points (Point ID and
    // Point number options of the shown point, unit and formats of the page).
    bool onExport(QString file);
    // Fills the rectangle of the shown point's layout with new height points
    // on a grid (step in metres, angle in radians, optional origin in the
    // layout frame), heights from the elevation sheet; the points that got
    // one are added. False when the point lies on no sheet or the user
    // declines the size question.
    bool createRasterPoints(QRectF rect, double step = 5.0, double angle = 0.0,
                            cv::Mat_<double> origin = cv::Mat_<double>());

private:
    std::shared_ptr<Element> sheetParent() const;
    void setParentDependentFields();
    bool importPoints();
    void exportPoints();
    void projectOntoElevation();
    bool deletePoints();
    void createRaster();

    std::shared_ptr<ElementHeightPoint> point;
    PropHPForm ui;
};
