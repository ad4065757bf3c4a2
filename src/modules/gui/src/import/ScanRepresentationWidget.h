#pragma once

#include <QWidget>

#include <memory>

class Element;
class ElementScan;
class MVCImportView;
class PyramideImageRunnable;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMetricDoubleSpinBox;
class QMetricLabel;
class QProgressBar;

// The widgets of a scan card; texts translated in "ScanImportElementForm".
class ScanImportElementForm
{
public:
    void setupUi(QWidget *card);
    void retranslateUi(QWidget *card);

    QHBoxLayout *horizontalLayout = nullptr;
    QGroupBox *gb_preview = nullptr;
    QLabel *l_preview = nullptr;
    QGroupBox *gb_scantype = nullptr;
    QLabel *label = nullptr;
    QLineEdit *le_scanname = nullptr;
    QLabel *label_17 = nullptr;
    QComboBox *cb_clusterName = nullptr;
    QLabel *label_4 = nullptr;
    QLabel *l_id = nullptr;
    QLabel *label_6 = nullptr;
    QProgressBar *pb_status = nullptr;
    QGroupBox *gb_scaninfo = nullptr;
    QLabel *label_11 = nullptr;
    QLabel *l_scanimporttype = nullptr;
    QLabel *label_2 = nullptr;
    QLabel *l_scantype = nullptr;
    QLabel *label_5 = nullptr;
    QLabel *l_points = nullptr;
    QLabel *label_16 = nullptr;
    QCheckBox *cb_upsideDown = nullptr;
    QGroupBox *groupBox = nullptr;
    QLabel *label_3 = nullptr;
    QLabel *label_7 = nullptr;
    QLabel *label_8 = nullptr;
    QMetricDoubleSpinBox *sb_lposX = nullptr;
    QMetricDoubleSpinBox *sb_lposY = nullptr;
    QMetricDoubleSpinBox *sb_lposZ = nullptr;
    QLabel *l_posY = nullptr;
    QLabel *l_posZ = nullptr;
    QMetricLabel *metriclabel = nullptr;
    QMetricLabel *metriclabel_2 = nullptr;
    QMetricLabel *metriclabel_3 = nullptr;
    QLabel *label_9 = nullptr;
    QMetricDoubleSpinBox *sb_accuracy = nullptr;
    QLabel *label_10 = nullptr;
    QGroupBox *gb_features = nullptr;
    QLabel *label_14 = nullptr;
    QLabel *l_numTargets = nullptr;
    QLabel *label_13 = nullptr;
    QLabel *l_numSpheres = nullptr;
    QLabel *label_15 = nullptr;
    QLabel *l_numPoints = nullptr;
    QLabel *label_12 = nullptr;
    QLabel *l_numPlanes = nullptr;
};

// The card of one scan in the import dock: preview, name, cluster, id,
// status, import format, grid size, orientation, position, point accuracy
// and feature counts. An imported scan can be renamed (name and container
// in the project's scan index), moved to another cluster and marked upside
// down; the accuracy can always be changed. A double click on the preview
// opens the scan's panorama.
class ScanRepresentationWidget : public QWidget
{
    Q_OBJECT
public:
    // The dock is the parent and offers its cluster names (may be null).
    explicit ScanRepresentationWidget(MVCImportView *dock);
    ~ScanRepresentationWidget() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    // The card's scan; assigned by the card's creator before updateGUI.
    std::shared_ptr<ElementScan> scanElement;
    ScanImportElementForm ui;

    std::shared_ptr<PyramideImageRunnable> getPreviewImage() const { return previewImage; }

public slots:
    virtual void onPropertyChanged();
    virtual void updateGUI(std::shared_ptr<Element> element);
    void pyrcomputed();

private:
    std::shared_ptr<PyramideImageRunnable> previewImage;
};
