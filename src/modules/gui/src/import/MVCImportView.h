#pragma once

#include "import/ImporterViewForm.h"
#include "mvc/MVCViewBase.h"
#include "status/CStatusAdapter.h"

#include <QDockWidget>
#include <QMap>
#include <QModelIndex>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

class Element;
class ElementRegistration;
class ElementScan;
class ElementTransform;
class QMenu;
class FeatureTableModel;
class MVCImportHelper;
class PlaneTableModel;
class QSortFilterProxyModel;
class QStandardItemModel;
class ScanRepresentationWidget;
class ScanSourceProperties;
class ScanTableModel;

// The "Advanced Importer" dock: the scans of the project and those waiting
// for import as scan cards, the import options with the project type and an
// optional encryption password, the progress of a running import, the
// cluster tree and the registration tables. A view of the project model
// (view type 8192). The import itself is done by its worker, one per
// cleared dock, whose status shows in the progress bar.
class MVCImportView : public QDockWidget, public MVCViewBase, public CStatusAdapter
{
    Q_OBJECT
public:
    explicit MVCImportView(QWidget *parent = nullptr);
    ~MVCImportView() override;

    virtual bool isSortByName() const { return sortByName; }
    virtual void setSortByName(bool byName) { sortByName = byName; }
    virtual bool isImportRegistered() const { return importRegistered; }
    virtual void setImportRegistered(bool registered) { importRegistered = registered; }

    void clearViewBase() override;
    // Keeps the cluster tree in step with the project: every registration
    // group and every scan the model reports.
    void updateElement(std::shared_ptr<Element> element) override;
    void removeElement(std::shared_ptr<Element> element) override;

    // The worker's status arrives here while it is linked to the dock.
    void setStatus(QString text, float progress, float maximum) override;

    int countScansWithStatus(int bits) const;
    ScanRepresentationWidget *findScanCard(const QString &name) const;
    int getCardInsertRow(std::shared_ptr<Element> scan) const;
    void setUpTables();

    std::shared_ptr<MVCImportHelper> getImportHelper() const { return importHelper; }
    QStandardItemModel *getClusterNameModel() const { return clusterNameModel; }
    ScanTableModel *getScanTableModel() const { return scanTableModel; }
    FeatureTableModel *getFeatureTableModel() const { return featureTableModel; }
    PlaneTableModel *getPlaneTableModel() const { return planeTableModel; }
    QSortFilterProxyModel *getScanProxyModel() const { return scanProxyModel; }
    QSortFilterProxyModel *getFeatureProxyModel() const { return featureProxyModel; }
    QSortFilterProxyModel *getPlaneProxyModel() const { return planeProxyModel; }
    QMap<int, std::shared_ptr<ElementScan>> &getTableScans() { return tableScans; }
    QStringList &getStandardLayoutFiles() { return standardLayoutFiles; }
    QStringList &getProjectScanSources() { return projectScanSources; }
    // The cards of lw_scans in list order.
    QList<ScanRepresentationWidget *> cards() const;
    // The card that shows this very scan; null when none does.
    ScanRepresentationWidget *findCardOf(const std::shared_ptr<Element> &scan) const;

    // Takes the registration's standard deviations into the feature table
    // and into the features whose covariance is still the a-priori default.
    void applyRegistrationStd(std::shared_ptr<ElementRegistration> registration);

    // Tests only: runs every context menu of the dock in place of exec and
    // returns the chosen entry (empty: menus run normally).
    using MenuRunner = std::function<QAction *(QMenu &)>;
    static void setMenuRunner(MenuRunner runner);

    // The converter options of the form as the scan-source properties of an
    // import ("ssp_" keys). The flips count only while the ordered-scan
    // options are shown, the project-motion choice only while the Riegl
    // options are.
    void writeScanSourceProperties(ScanSourceProperties &properties) const;
    // The file listing the scans missing after an import: the index's path
    // with the suffix "log", a header line and one name per line, in
    // ISO 8859-1 (a character outside it becomes "?").
    static bool writeMissingScanLog(const QString &path, const QStringList &names);

    ImporterViewForm ui;

signals:
    void importDone(int code, QString projectFile);

public slots:
    void onViewChange(int viewmode = 0);
    // Determines the scans of scanner files (or of another project's scan
    // index) and shows one card per scan waiting for import.
    void onAddFiles(QStringList files);
    void onAdvanced();
    void checkPassword();
    // Starts the import of the waiting cards, or aborts a running one.
    bool onStart();
    bool stopImport();
    // The worker's end of a run: 0 success, 2 failure, any other code only
    // logs.
    void onFinished(int code);
    void onContextMenuListViewRequest(const QPoint &pos);
    void onContextMenuTreeViewRequest(const QPoint &pos);
    void onContextMenuRequestScans(const QPoint &pos);
    void onContextMenuRequestFeatures(const QPoint &pos);
    // Asks for a folder and saves a panorama PNG per scan into it.
    void onSaveMultiPanos(QList<std::shared_ptr<Element>> scans);
    // A colourisation job for the scan from a camera panorama file (asked
    // for when the name is empty).
    void onColorizeScan(std::shared_ptr<ElementScan> scan, QString fileName = QString());
    // A double click on a scan's feature count opens it in the
    // registration editor.
    void onDoubleClicked(QModelIndex index);
    void SetProgressStatus(QString text, float value = -1, float max = -1);
    void onManualChange(QModelIndex index);
    void resetImportGUIValues();
    void onChangeProjectType(int index);
    // "Export registration": asks for a text file (folder from and back to
    // "QVPPath") and writes the pose of every scan of the project into it.
    void exportRegistration();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Files and folders dropped from outside the program are added.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The scans of the determination in the order their cards are made:
    // by name, then by position.
    QList<qint64> scansByName() const;
    void createImportCard(const QString &name, qint64 position, int status);
    void showOptionGroups();
    void openScan(const std::shared_ptr<ElementScan> &scan);
    void refillCards(const QList<std::shared_ptr<ElementScan>> &scans);
    void removeScansWithFiles(const QList<std::shared_ptr<ElementScan>> &scans);
    void searchFeatures(const QList<std::shared_ptr<ElementScan>> &scans, bool copySettings, bool withPlanes);
    std::shared_ptr<ElementTransform> newClusterNamed();

    bool sortByName = true;
    bool importRegistered = true;
    QStringList standardLayoutFiles;
    QStringList projectScanSources;
    std::shared_ptr<MVCImportHelper> importHelper;
    QStandardItemModel *clusterNameModel = nullptr;
    ScanTableModel *scanTableModel = nullptr;
    QSortFilterProxyModel *scanProxyModel = nullptr;
    FeatureTableModel *featureTableModel = nullptr;
    QSortFilterProxyModel *featureProxyModel = nullptr;
    PlaneTableModel *planeTableModel = nullptr;
    QSortFilterProxyModel *planeProxyModel = nullptr;
    QMap<int, std::shared_ptr<ElementScan>> tableScans;
    // The scan ids of the project's index when the run started: the finish
    // sets the registration state of the others only.
    QSet<qint64> scanIdsBeforeRun;
    // The folders of the files added since the dock was cleared.
    QSet<QString> addedFilesFolders;
    // A started run whose end has not been handled yet.
    bool runPending = false;
};
