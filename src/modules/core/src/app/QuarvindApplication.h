#pragma once

#include <QApplication>
#include <QMutex>
#include <QString>

#include <memory>

class QMainWindow;
class QSettings;

// The program's Qt application object: which edition runs, its version, its
// per-user folders and auxiliary programs, the main window, and the GUI thread.
// Reached through qApp (see application()); members are fixed after the
// constructor except mainWindow, which main() sets once.
class QuarvindApplication : public QApplication
{
    Q_OBJECT
public:
    enum apptype {
        Quarvind = 0,    // main edition: scans are imported and processed
        Vorindel = 1,
        BrevaskDraw = 2, // partner edition
        Kelvane = 3,     // viewer edition (this program)
    };

    QuarvindApplication(int &argc, char **argv, apptype type);
    ~QuarvindApplication() override;

    // This process's temporary folder, <root>/<tmpFolderName>/<pid>, created
    // when missing. The root is the setting "TempPath" when it names an
    // existing folder, else the per-user cache folder. Takes no lock.
    QString getTmpPath();

    // A sub-folder of the temporary folder: the named one (created when
    // missing), or a fresh one named by the time of day "hhmmsszzz" when the
    // name is empty. Empty result when no folder can be created.
    QString createTmpPath(const QString &name);

    // Whether the caller runs on the GUI thread; beeps and logs when not.
    bool checkMainThread();

    // Logs the environment block of the start-up log.
    void printEnv();

    bool notify(QObject *receiver, QEvent *event) override;

    // The running application object, null when qApp is not one (tests).
    static QuarvindApplication *application();
    // dataPath of the running application object; without one, the data
    // folder the viewer edition would use.
    static QString currentDataPath();
    // getTmpPath() of the running application object; without one, the
    // temporary folder the viewer edition would use.
    static QString currentTmpPath();

    // The viewer edition's endpoints: the error-code link service folder
    // (ending in a slash), the installer download, the support address and
    // the web site.
    static QString defaultLinkBase();
    static QString defaultDownloadUrl();
    static QString defaultSupportMail();
    static QString defaultWebSite();
    // The running application object's endpoints; without one, the viewer
    // edition's.
    static QString currentLinkBase();
    static QString currentDownloadUrl();
    static QString currentSupportMail();
    static QString currentWebSite();

    // Data folder and temporary-folder name of the viewer edition.
    static QString viewerDataPath();
    static QString viewerTmpFolderName();
    // <root>/<tmpFolderName>/<pid> for a configured root (may be empty).
    static QString tmpPathFor(const QString &configuredRoot, const QString &tmpFolderName);
    // createTmpPath() inside a given folder, without the lock.
    static QString createSubFolder(const QString &base, const QString &name);

    QMainWindow *mainWindow = nullptr;
    std::shared_ptr<QSettings> settings;
    int appType = Kelvane;
    QString appPath;
    // The program's version and revision; also what programs without this
    // application object (the scan converter) write into their files.
    static constexpr double PROGRAM_VERSION = 3.9;
    static constexpr double PROGRAM_REVISION = 8.0;
    double version = PROGRAM_VERSION;
    double revision = PROGRAM_REVISION;
    bool isBeta = false;
    QString dataPath;
    QString pluginPath;
    QString packagesFile;
    QString statisticsPath;
    QString tmpFolderName;
    QString bugReportTool;
    QString viewerProgram;
    QString crashDumpPath;
    QString webSite;
    QString downloadUrl;
    QString linkBase;
    QString linksUrl;
    QString packagesUrl;
    QString shortcutsPdf;
    QString supportMail;
    QString supportPhone;
    Qt::HANDLE guiThreadId = nullptr;
    QMutex tmpMutex;
};
