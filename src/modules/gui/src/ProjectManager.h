#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantMap>

#include <functional>
#include <vector>

#include <opencv2/core.hpp>
#include <memory>

class Element;
class ElementMerger;
class ElementRegistration;
class ElementScan;
class ElementSphereFeature;
class ElementTransform;
class MainWindowQuarvind;
class MainWindowServices;
class MVCController2d;
class MVCControllerBase;
class MVCModelBase;
class MVCViewBase;
class QCustomMdiSubWindow;
class KvoFileHandler;
class QvpFileHandler;
class ScanSourceProperties;
struct TaskRow;
class QWidget;

namespace zrd {
class ZRDx;
}

// The process-wide controller of the open project: its element model, the
// 2D controller, the project file and scan index, the passwords that
// unlocked enciphered scans and the files shown in views. Main thread only.
class ProjectManager : public QObject
{
    Q_OBJECT
public:
    // Dock numbers of the main window's views that are registered on every
    // new model, in the order they are registered.
    enum DockNumber { DOCK_JOBLIST = 2, DOCK_JOBEDITOR = 4, DOCK_HISTORY = 5, DOCK_IMPORTVIEW = 7 };

    // Finds one of the main window's docks by its number (null: none).
    using DockLookup = std::function<QWidget *(int)>;

    static std::shared_ptr<ProjectManager> getInstance();
    ~ProjectManager() override;

    virtual MVCController2d *getMVCController2d();
    virtual void setMVCController2d(MVCController2d *newController);
    virtual MVCModelBase *getMVCModel();
    virtual void setMVCModel(MVCModelBase *newModel);
    virtual QString getPassword();
    virtual void setPassword(const QString &newPassword);

    // Stores the main window, creates the 2D controller, connects its tool
    // and selection signals and starts it in selection mode.
    void setMainWindow(MainWindowQuarvind *window);
    MainWindowQuarvind *getMainWindow() const;
    // What tools, jobs and pages ask of the main window; null without one.
    MainWindowServices *getWindowServices() const;
    // The main window's dock map, installed by the main window.
    void setDockLookup(DockLookup lookup);
    bool hasDockLookup() const;
    // One of the main window's docks by its number; null without a dock map.
    QWidget *getDock(int number) const;

    // Creates the project's model, wires it to the manager, the controller
    // and the main window's docks, and returns it.
    MVCModelBase *requestNewModel();
    // The project's single registration element, created (and pushed) when
    // the model holds none; duplicates are removed first. Null without model.
    std::shared_ptr<ElementRegistration> getRegistrationElement();
    // The registration's group "Virtual Scans", created on first use.
    std::shared_ptr<ElementTransform> getVirtualScans();
    // Whether the live hand-over to the CAD connector is switched on.
    bool isDravelActive() const;

    std::shared_ptr<QvpFileHandler> getQvpFile() const { return qvpFile; }
    void setQvpFile(std::shared_ptr<QvpFileHandler> file) { qvpFile = std::move(file); }
    std::shared_ptr<zrd::ZRDx> getScanIndex() const { return scanIndex; }
    void setScanIndex(std::shared_ptr<zrd::ZRDx> index) { scanIndex = std::move(index); }

    // Gathers the annotations of the sheet a layout window shows (the view's
    // base element) into the window's layout file handler; with
    // removeElements they also leave the model, with the sheet's root
    // element, without undo records. False without an open project; a window
    // without layout file changes nothing.
    bool saveElements(std::shared_ptr<KvoFileHandler> layout, MVCViewBase *view, bool removeElements = false);

    // True while the thread of any processing task runs (the camera-SDK
    // task does not count).
    static bool isProcessing();
    // Asks every task to stop. With wait, waits for each running task in
    // turn; after 60 s in all it shows message 204 and returns false.
    static bool stopProcessing(bool wait);
    // Tests only: a task table of their own (null: the program's) and the
    // time-out of stopProcessing.
    static void setTaskTableForTests(const std::vector<TaskRow> *table, int stopTimeoutMs);

    // Unlocks the enciphered scans of the list whose stored hash the
    // password matches (empty: the passwords that unlocked them before in
    // this project); true when none is left in the list.
    bool unlockScans(const QString &givenPassword, QList<qint64> &lockedScans);
    // Decimal scan id -> password, for the unlocked scans of the project.
    QVariantMap getScanPasswordMap() const;
    // The password a job hands the scan converter for the scans ids of the
    // index (every scan of the index when ids is empty): the one that
    // unlocked the first enciphered scan among them when the project opened,
    // else the password an import set (getPassword). The converter takes
    // one password for all scans of a job.
    QString scanPassword(zrd::ZRDx &index, const QList<qint64> &ids) const;
    // New scan-source properties; with unlocked scans "AES-256" and the
    // password map.
    std::shared_ptr<ScanSourceProperties> getScanCryptoProperties() const;

    // Switches (or toggles) the user coordinate system of the plan views.
    void enableUCS(bool enable = true, bool toggle = false);
    // Plan views take the project's first transformation as their UCS;
    // false without one.
    bool onSetUCS();

    // The single view of a kind (4 3D view, 256 registration editor, 32768
    // transformation calculator); null with a log line for a kind this
    // build cannot make.
    MVCViewBase *getSingletonView(int viewType, MVCModelBase *refreshFrom = nullptr);

    // The shown files, with "/" separators, compared exactly.
    bool isFileOpen(const QString &path) const;
    // False when the file was open already. A file shown in a window is
    // open exactly while the window exists; without one, until removed or
    // the project closes.
    bool addOpenFile(const QString &path, QObject *window = nullptr);
    // False when the file was not open.
    bool removeOpenFile(const QString &path);
    // The first top-level standard layout of the model with that view
    // direction; null when there is none.
    std::shared_ptr<Element> getStandardLayout(int projection) const;

    // The shift (returned inverted, as a motion) that keeps geo-referenced
    // coordinates small: the scan centre in whole kilometres once it lies
    // 1 km or more from the origin; the identity otherwise.
    cv::Mat_<double> getGeoRefShift(int type) const;

    // --- scan index -> elements (ProjectManagerScanIndex.cpp) --------------
    // The index's "Registration" settings into the registration element and
    // one group per cluster the index names; false without that element or
    // when it cannot be read.
    bool importRegistrationTag(std::shared_ptr<zrd::ZRDx> index);
    // One scan element per scan of the index, with its features, under its
    // cluster group; the registration element is pushed once. Always true.
    bool importScansTag(std::shared_ptr<zrd::ZRDx> index);
    // The index's geodetic control points under the registration element;
    // false without a "Geodetics" element.
    bool importGeodeticsTag(std::shared_ptr<zrd::ZRDx> index);

    // --- registration origin and features (ProjectManagerRegistration.cpp) -
    // Makes the scan the origin: every pose is multiplied by the origin's,
    // the origin gets the identity and bit 0x40, no scan stays registered.
    // A null scan only clears the origin, the registered bits and the
    // adjustment results. Always true.
    bool setOrigin(std::shared_ptr<ElementScan> scan);
    // The first scan of the model (ascending id) with the origin bit.
    std::shared_ptr<ElementScan> getOriginScan();
    // Resets the residuals and the used bit of the features under the
    // element (null: the registration element).
    void clearManual(std::shared_ptr<Element> element);
    // Adds, after question 511, the feature-finding jobs that scans still
    // need; true when jobs were added.
    bool addNecessaryFeatureFind(bool checkFeatures);
    // Whether a scan with these features (types, and radii of the spheres)
    // needs a feature-finding job: without checkFeatures when it has none;
    // with it when targets are searched and none was found, or when a
    // searched sphere size is left after each sphere took one of its radius.
    static bool needsFeatureFinding(bool checkFeatures, bool searchTargets, bool searchSpheres,
                                    QList<double> sphereSizes, const QList<int> &featureTypes,
                                    const QList<double> &sphereRadii);
    // Geodetic control points from a coordinate file through the import
    // dialog (an empty name or a folder: the user picks the file); the
    // number imported.
    int importGeodetics(const QString &file);

    // --- panoramas and sphere fit (ProjectManagerPanorama.cpp) ------------
    // The scan's panorama image computed by the panorama task; empty when
    // cancelled or when no sheet came out.
    cv::Mat generatePano(std::shared_ptr<ElementScan> scan);
    // Fits a sphere placed in a scan panorama or a section; true when it was
    // fitted and the sphere fit's rules accept it (SphereFit::accepted).
    bool onFitSphere(std::shared_ptr<ElementSphereFeature> sphere);

    // --- mergers, colours, clipboard (ProjectManagerMerger.cpp) -----------
    // Cuts a merger whose image is too large into parts that can be merged,
    // after question 513; false when declined, without layout or when no
    // cut lets every part pass.
    bool splitMerger(std::shared_ptr<ElementMerger> merger);
    // Scan display colours by cluster group or by height ("ScanColorizeMethod").
    void refreshScanColors();
    // The clipboard text of the selected elements: one line per element.
    static QString clipboardText(const QList<std::shared_ptr<Element>> &elements);

    // As saveAllElements; the layout files that could not be written.
    QStringList unsavedLayouts(bool removeElements = false);
    // Tells the user which layout files could not be written (message 392:
    // the project stays open, nothing is lost); false when none failed.
    static bool reportUnsavedLayouts(const QStringList &failed, QWidget *parent);

public slots:
    // Applying a transformation to the project: no behaviour in this
    // edition (one log line); the transform calculator schedules it.
    void onAlign();
    // Forgets every scan's pose, group and adjustment result (not those of
    // virtual scans and scans without panorama grid); false without
    // registration element.
    bool clearRegistration();
    // Asks for an image file and saves the scan's panorama into it.
    void onSavePanorama(std::shared_ptr<ElementScan> scan);
    // Applies a panorama transformation (its transform type is mode) to each
    // scan and closes the scans' views.
    void onTransformPanorama(QList<std::shared_ptr<ElementScan>> scans, int mode);
    // Copies the values of the selected measurements and points to the
    // clipboard, one line each.
    void selectionToClipboard();
    // The scan index is never written while a project is opened or closed:
    // writes nothing and returns false.
    bool saveRegistration();
    // Prepares a job element before it is pushed: a free output file in the
    // project's result folders, the name, the project links, the scans it
    // works on and the defaults of its type. Without a project nothing
    // changes (logged).
    void initElement(std::shared_ptr<Element> element);
    // The window's view gets the controller and the model.
    void addView(QCustomMdiSubWindow *window);
    // Closes a view window: a finished standard view is only hidden, any
    // other window gives its annotations back and is deleted.
    void closeView(QCustomMdiSubWindow *window);
    void closeView(const QString &file);
    // The user closes a window: one whose annotations cannot be written to
    // its layout file (a full disk) stays open with them, and the user is
    // told which file failed; otherwise as closeView.
    void onCloseViewAsked(QCustomMdiSubWindow *window);
    // Closes every view window and deletes the standard views.
    bool closeAllViews(bool removeElements);
    // The window that shows the file: a panorama by the file's base name, a
    // layout by its file.
    QCustomMdiSubWindow *getSubWindow(const QString &file) const;
    // The place of the file's window among the area's windows (its tab in
    // tabbed mode); -1 when no window of the area shows the file.
    int viewPlace(const QString &file) const;
    // In tabbed mode, moves the tab of the file's window to that place (the
    // last one at most): a view a job closed and opened again keeps its tab.
    void moveViewTo(const QString &file, int place);
    // The window the user works in: the MDI area's current window; null
    // without one.
    QCustomMdiSubWindow *activeView() const;
    // Makes the window the area's active one (its tab the current one in
    // tabbed mode), when it is still one of the area's windows.
    void activateView(QCustomMdiSubWindow *window);
    // 1: the standard views (also hidden ones); otherwise the MDI area's
    // windows of that view type.
    QList<QCustomMdiSubWindow *> getViews(int viewType) const;
    // The main window adds the windows of the project's standard layouts.
    void addStandardView(QCustomMdiSubWindow *window);
    bool saveElements(QCustomMdiSubWindow *window, bool removeElements = false);
    // saveElements on every window of the MDI area and every standard view;
    // true when every layout file could be written (or needed no write).
    bool saveAllElements(bool removeElements = false);
    // Reads the project file; messages 215 (newer version) and 214
    // (unreadable) on failure, when no project file is held.
    bool openProject(const QString &path);
    // Stops the job list's jobs (the queue empties) and every task, writes
    // the annotations of every layout window, then
    // releases the model, the scan index, the project file and the
    // passwords. False (project still open) when the tasks do not end in
    // time or a layout file cannot be written (the user is told which);
    // true without open project.
    bool closeProject();
    // Sizes and centres the project's grid around its geodetic points or
    // scan positions.
    void adjustGrid();
    virtual void onToolChanged(int mode);
    virtual void onSelectionChanged();
    virtual void onElementCreated(std::shared_ptr<Element> element);
    virtual void onElementChanged(std::shared_ptr<Element> element);
    virtual void onElementRemoved(std::shared_ptr<Element> element);
    // Runs the duplicate dialog for the element over the active window;
    // true when it ended with copies made (ProjectManagerReactions.cpp).
    bool onDuplicateElement(std::shared_ptr<Element> element);

private:
    ProjectManager();

    MVCControllerBase *controllerBase() const;
    void connectView(MVCViewBase *view);
    // The one 3D view window, made and filled on the first call.
    MVCViewBase *open3DView();
    // The MDI area's background and start page once no project is open.
    void showStartPage();

    MVCController2d *controller = nullptr;      // the current one (set by setMainWindow or a caller)
    MVCController2d *ownedController = nullptr; // owned: the one setMainWindow made
    QPointer<MVCModelBase> model;          // owned (child object); null once deleted
    std::shared_ptr<QvpFileHandler> qvpFile;
    std::shared_ptr<zrd::ZRDx> scanIndex;
    QString password;
    QPointer<MainWindowQuarvind> mainWindow;
    struct OpenFile {
        QPointer<QObject> window;
        bool windowed = false;
    };
    QHash<QString, OpenFile> openFiles;
    QMap<QUuid, QString> scanPasswords;
    QMap<QUuid, qint64> unlockedScans;
    DockLookup dockLookup;
    QList<QPointer<QCustomMdiSubWindow>> standardViews;
};
