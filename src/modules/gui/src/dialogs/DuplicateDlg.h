#pragma once

#include "dialogs/ElementDialog.h"

#include <QList>
#include <QStringList>

#include <opencv2/core.hpp>

#include <memory>

class ElementBaseSection;
class ElementDist;
class ElementHeightPoint;
class ElementSpaceWarp;
class ElementTransform;
class ElementVecLine;
class QLabel;
class QLineEdit;
class QMetricDoubleSpinBox;
class QMetricLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

// Copies one element into a row of new elements with fresh names and output
// files: products stay in place, sheets and measurements move sideways by a
// parallel offset, scans, height points and unrolled sections by an offset
// vector; a cloud export can instead be cut into square blocks over its
// layout. The copies are inserted into the project's model.
class DuplicateDlg : public ElementDialog
{
    Q_OBJECT
public:
    explicit DuplicateDlg(QWidget *parent = nullptr);
    ~DuplicateDlg() override;

    // Stores the element and applies the field rules of its type.
    void setElement(std::shared_ptr<Element> element) override;

    // The next free [element name, output file] for a copy of source named
    // from base: base_<counter> (the plain base for a single copy at counter
    // 0), skipping numbers whose output file a processable element of the
    // model already has. The file is empty for a source without output part.
    static QStringList nextCopyNames(std::shared_ptr<Element> source, const QString &base, int quantity, int &counter);

    // The per-type copies; none touches the model. Offsets in metres.
    QList<std::shared_ptr<Element>> duplicateMerger(std::shared_ptr<Element> source, int n, double d, QString name);
    QList<std::shared_ptr<Element>> duplicateMesh(std::shared_ptr<Element> source, int n, double d, QString name);
    QList<std::shared_ptr<Element>> duplicateVolume(std::shared_ptr<Element> source, int n, double d, QString name);
    QList<std::shared_ptr<Element>> duplicatePhotoMatch(std::shared_ptr<Element> source, int n, double d, QString name);
    QList<std::shared_ptr<Element>> duplicateWeb(std::shared_ptr<Element> source, int n, double d, QString name);
    QList<std::shared_ptr<Element>> duplicateSection(std::shared_ptr<ElementBaseSection> source, int n, double d,
                                                     QString name);
    QList<std::shared_ptr<Element>> duplicateSpaceWarp(std::shared_ptr<ElementSpaceWarp> source, int n, cv::Mat v,
                                                       QString name);
    QList<std::shared_ptr<Element>> duplicateTransform(std::shared_ptr<ElementTransform> source, int n, double d,
                                                       QString name);
    QList<std::shared_ptr<Element>> duplicateDist(std::shared_ptr<ElementDist> source, int n, double d, QString name);
    QList<std::shared_ptr<Element>> duplicateHeightPoint(std::shared_ptr<ElementHeightPoint> source, int n, cv::Mat v,
                                                         QString name);
    QList<std::shared_ptr<Element>> duplicateScan(std::shared_ptr<Element> source, int n, cv::Mat v, QString name);
    QList<std::shared_ptr<Element>> duplicateVectorizerLine(std::shared_ptr<ElementVecLine> source, int n, double d,
                                                            QString name);
    // count >= 1: copies; count < 1: blocks of size b over the layout.
    QList<std::shared_ptr<Element>> duplicateCloudExport(std::shared_ptr<Element> source, int count, double b,
                                                         QString name);

public slots:
    void onDuplicate();

private:
    void buildForm();
    // The common recipe of the products (counter from start).
    QList<std::shared_ptr<Element>> copyProducts(std::shared_ptr<Element> source, int type, int n, QString name,
                                                 int counterStart, bool cloneAgain);
    QList<std::shared_ptr<Element>> cutCloudExport(std::shared_ptr<Element> source, double b, QString name);

    QStackedWidget *stack = nullptr;
    QWidget *page = nullptr;
    QWidget *page_2 = nullptr;
    QLineEdit *le_name = nullptr;
    QLabel *l_poffset = nullptr;
    QMetricDoubleSpinBox *sp_duplicateoffset = nullptr;
    QMetricLabel *l_m1 = nullptr;
    QLabel *l_offset = nullptr;
    QMetricDoubleSpinBox *sp_offsetX = nullptr;
    QMetricDoubleSpinBox *sp_offsetY = nullptr;
    QMetricDoubleSpinBox *sp_offsetZ = nullptr;
    QMetricLabel *l_m2 = nullptr;
    QSpinBox *sb_number = nullptr;
    QLineEdit *le_namePW = nullptr;
    QRadioButton *rb_rasterizePW = nullptr;
    QRadioButton *rb_duplicatePW = nullptr;
    QMetricDoubleSpinBox *sb_blockSizePW = nullptr;
    QSpinBox *sb_quantityPW = nullptr;
    QPushButton *pb_ok = nullptr;
    QPushButton *pb_cancel = nullptr;
};
