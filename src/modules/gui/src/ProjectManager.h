#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>

class Element;
class ElementRegistration;
class ElementTransform;
class MainWindowQuarvind;
class MVCController2d;
class MVCControllerBase;
class MVCModelBase;
class MVCViewBase;
class KvoFileHandler;
class QvpFileHandler;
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
    // The main window's dock map, installed by the main window.
    void setDockLookup(DockLookup lookup);
    bool hasDockLookup() const;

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

    // True while the thread of any processing task runs.
    bool isProcessing() const;
    // Asks every task to stop; with wait, returns only when none runs.
    void stopProcessing(bool wait);

    // Whether this build reaches the 2D controller (it comes with the 2D
    // viewers).
    static bool controller2dWired();
    // Whether the manager answers the processing tasks' model queries.
    static bool elementProviderWired();

public slots:
    // The scan index is never written while a project is opened or closed:
    // writes nothing and returns false.
    bool saveRegistration();
    // Prepares a job element before it is pushed: a free output file in the
    // project's result folders, the name, the project links, the scans it
    // works on and the defaults of its type. Without a project nothing
    // changes (logged).
    void initElement(std::shared_ptr<Element> element);
    virtual void onToolChanged(int mode);
    virtual void onSelectionChanged();
    virtual void onElementCreated(std::shared_ptr<Element> element);
    virtual void onElementChanged(std::shared_ptr<Element> element);
    virtual void onElementRemoved(std::shared_ptr<Element> element);

private:
    ProjectManager();

    MVCControllerBase *controllerBase() const;

    MVCController2d *controller = nullptr; // owned
    MVCModelBase *model = nullptr;         // owned (child object)
    std::shared_ptr<QvpFileHandler> qvpFile;
    std::shared_ptr<zrd::ZRDx> scanIndex;
    QString password;
    QPointer<MainWindowQuarvind> mainWindow;
    QSet<QString> openFiles;
    QMap<QUuid, QString> scanPasswords;
    QMap<QUuid, qint64> unlockedScans;
    DockLookup dockLookup;
};
