#pragma once

#include "fullscreen/QFullScreenAdapter.h"
#include "mvc/MVCViewBase.h"
#include "registration/MVCAdjGraphView.h"

#include <QMap>
#include <QWidget>

#include <memory>

class ElementScan;
class MVCPanoViewer2d;
class QComboBox;
class QControlOverlay;
class QLabel;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStandardItemModel;
class QToolButton;

// The widgets of the registration editor, named as the form names them.
struct RegistrationViewForm {
    QSplitter *splitter_2 = nullptr;
    QWidget *widget = nullptr;
    QSplitter *splitter = nullptr;
    QWidget *widget_2 = nullptr;
    QWidget *widget_3 = nullptr;
    QComboBox *cb_left = nullptr;
    QToolButton *tb_leftUp = nullptr;
    QToolButton *tb_leftDown = nullptr;
    MVCPanoViewer2d *mvc2d_leftview = nullptr;
    QComboBox *cb_right = nullptr;
    QToolButton *tb_rightUp = nullptr;
    QToolButton *tb_rightDown = nullptr;
    MVCPanoViewer2d *mvc2d_rightview = nullptr;
    QLabel *label = nullptr;
    QProgressBar *pb_quality = nullptr;
    QPushButton *pb_searchCorres = nullptr;
    QPushButton *pb_searchC2C = nullptr;
    QWidget *widget_4 = nullptr;
    MVCAdjGraphView *w_adjeditor = nullptr;

    void setupUi(QWidget *view);
};

// The window in which the user sees how well two scans fit each other: the
// two scans as panoramas side by side, each chosen with a combo box and
// arrow buttons, a bar with the precision of their relative orientation
// from their common features, and below them the adjacency graph of all
// scans, whose cells open their pair here.
class MVCRegistrationView : public QWidget, public MVCViewBase, public QFullScreenAdapter
{
    Q_OBJECT
public:
    static const QString &BlueBarStyle;
    static const QString &GreyBarStyle;

    explicit MVCRegistrationView(QWidget *parent = nullptr);
    ~MVCRegistrationView() override;

    // The listed scan of that name with the lowest id; empty when none.
    std::shared_ptr<ElementScan> getScanByName(const QString &name) const;
    // Sets the quality bar for the pair.
    void updatePrecision(std::shared_ptr<ElementScan> left, std::shared_ptr<ElementScan> right);
    // The bar style of a quality value.
    static const QString &barStyle(double quality);

    // The precision computation of the bar and the graph (the relative
    // adjustment by default); tests give a known one.
    void setQualityFunction(MVCAdjGraphView::QualityFunction function);

    RegistrationViewForm &form() { return ui; }
    QControlOverlay *controlOverlay() const { return overlay; }
    QStandardItemModel *scanListModel() const { return scanList; }

    // MVCViewBase
    void clearViewBase() override;
    void updateElement(std::shared_ptr<Element> element) override;
    void removeElement(std::shared_ptr<Element> element) override;
    void setModel(MVCModelBase *newModel) override;

public slots:
    void onScanSelectSwitch();
    void onScanSelectChanged(int index);
    void setScanSelection(std::shared_ptr<ElementScan> left, std::shared_ptr<ElementScan> right);
    void fitInView();
    void onMatrixViewChange();
    void onSearchCorrespondences();
    void onSearchC2C();
    void onBackgroundAvailable();

private:
    void refreshArrows();
    void showScan(QComboBox *box, MVCPanoViewer2d *viewer, const std::shared_ptr<ElementScan> &scan);
    std::shared_ptr<ElementScan> leftScan() const;
    std::shared_ptr<ElementScan> rightScan() const;

    RegistrationViewForm ui;
    QMap<qint64, std::shared_ptr<ElementScan>> scans;
    QStandardItemModel *scanList = nullptr;
    QControlOverlay *overlay = nullptr;
    MVCAdjGraphView::QualityFunction quality;
};
