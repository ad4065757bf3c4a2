/*
 * Fixes the identity of the running edition and works out its per-user folders. The constructor
 * runs in a set order: edition strings, the private data folder, the environment handed to runenv,
 * and then the first read of the configuration through getTmpPath(). The static current...()
 * functions answer from the live application object and fall back to the viewer edition when there
 * is none. Temporary paths go through tmpPathFor(), which chooses and checks a root, and
 * createSubFolder() hands out folders below it.
 */
#include "app/QuarvindApplication.h"

#include "app/ServiceAddresses.h"
#include "config/ConfigFileHandler.h"
#include "platform/AppFolders.h"
#include "platform/KillProcessHelper.h"
#include "platform/RunEnvironment.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMutexLocker>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

#include <opencv2/core/utility.hpp>

#include <cstdlib>

namespace {

// Root the user configured for temporary files (setting "TempPath").
QString configuredTempRoot()
{
    return ConfigFileHandler::getInstance()->getQString(QStringLiteral("TempPath"), QString());
}

QString boolText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// Folders the Windows editions keep in the roaming profile live in the
// per-user data folder here.
QString roamingFolder(const QString &name)
{
    // Qt returns an empty string when it can determine no such location; the usual Linux data
    // folder under the home directory then takes its place.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) {
        base = QDir::homePath() + QStringLiteral("/.local/share");
    }
    // The trailing slash is part of the result, because callers append names directly: dataPath +
    // "packages.xml" must not run into the folder name.
    return base + QLatin1Char('/') + name + QLatin1Char('/');
}

} // namespace

QuarvindApplication::QuarvindApplication(int &argc, char **argv, apptype type)
    : QApplication(argc, argv)
{
    // The constructing thread counts as the GUI thread from here on; checkMainThread() compares
    // against this id.
    guiThreadId = QThread::currentThreadId();
    appType = type;

    appPath = QCoreApplication::applicationDirPath();
    QCoreApplication::addLibraryPath(appPath + QStringLiteral("/plugins"));

    QCoreApplication::setOrganizationName(QStringLiteral("Kelvane"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("kelvane.example"));
    // Every edition starts with these addresses. BrevaskDraw replaces most of them in the switch
    // below but keeps linkBase and supportPhone.
    webSite = defaultWebSite();
    downloadUrl = defaultDownloadUrl();
    linkBase = defaultLinkBase();
    linksUrl = qvdefs::defaultLinksUrl();
    packagesUrl = qvdefs::defaultPackagesUrl();
    supportMail = defaultSupportMail();
    supportPhone = QStringLiteral("+00 000 000000");
    shortcutsPdf = QStringLiteral("shortcuts_Quarvind.pdf");
    pluginPath = appPath + QStringLiteral("/plugins");

    // Equal to PROGRAM_VERSION and PROGRAM_REVISION, which programs without this object write into
    // their files: change both places together.
    version = 3.9;
    revision = 8.0;
    // Odd revisions are betas. The cast drops any fraction: 8.0 becomes 8, 8 % 2 is 0, so this is
    // a release, while 9.0 would be a beta.
    isBeta = (static_cast<qint64>(revision) % 2) != 0;

    QString appName;
    switch (appType) {
    case Quarvind:
        appName = QStringLiteral("Quarvind");
        dataPath = roamingFolder(QStringLiteral("Quarvind 3.x"));
        tmpFolderName = QStringLiteral("/Quarvind3_tmp");
        statisticsPath = dataPath + QStringLiteral("Statistics");
        crashDumpPath = dataPath + QStringLiteral("db/reports/");
        bugReportTool = QStringLiteral("./BugReport");
        viewerProgram = QStringLiteral("Kelvane");
        break;
    case Vorindel:
        appName = QStringLiteral("Vorindel");
        dataPath = roamingFolder(QStringLiteral("Vorindel 1.x"));
        tmpFolderName = QStringLiteral("/Vorindel_tmp");
        // Clears the member only; the /plugins folder added to Qt's library paths above stays
        // registered.
        pluginPath.clear();
        break;
    case BrevaskDraw:
        appName = QStringLiteral("BrevaskDraw");
        dataPath = roamingFolder(QStringLiteral("BrevaskDraw"));
        tmpFolderName = QStringLiteral("/BrevaskDraw_tmp");
        statisticsPath = dataPath + QStringLiteral("Statistics");
        shortcutsPdf = QStringLiteral("shortcuts_BrevaskDraw.pdf");
        // Has to happen before the QSettings object is made at the end of the constructor, which
        // takes the organization name as part of its storage location.
        QCoreApplication::setOrganizationName(QStringLiteral("Brevask"));
        QCoreApplication::setOrganizationDomain(QStringLiteral("brevask.example"));
        webSite = QStringLiteral("https://www.brevask.example/");
        downloadUrl = QStringLiteral("https://www.brevask.example/download/");
        linksUrl = QStringLiteral("https://www.brevask.example/links/");
        packagesUrl = QStringLiteral("https://www.brevask.example/packages/packages.xml");
        supportMail = QStringLiteral("support@brevask.example");
        break;
    case Kelvane:
        appName = QStringLiteral("Kelvane");
        dataPath = viewerDataPath();
        tmpFolderName = viewerTmpFolderName();
        pluginPath.clear();
        break;
    // An unknown type leaves appName and dataPath empty; the two checks that follow then skip the
    // naming and the folder creation.
    default:
        break;
    }
    if (!appName.isEmpty()) {
        QCoreApplication::setApplicationName(appName);
    }

    if (!dataPath.isEmpty()) {
        QString error;
        // A failure is logged and start-up goes on, so code that writes below dataPath still has
        // to handle errors of its own.
        if (!qvplatform::ensurePrivateFolder(dataPath, &error)) {
            qWarning().noquote() << QStringLiteral("Failed to create QV path ") + error;
        }
    }

    // What the configuration and the data classes read of this program,
    // fixed from here on.
    RunEnvironment environment;
    environment.appType = appType;
    environment.appPath = appPath;
    environment.version = version;
    environment.revision = revision;
    environment.dataPath = dataPath;
    environment.webSite = webSite;
    // Must come before getTmpPath() below, since reading "TempPath" opens the configuration. The
    // environment holds values of its own: changing a member such as webSite afterwards does not
    // reach it.
    runenv::set(environment);
    // First use of the configuration store: it reads config.xml from dataPath.
    getTmpPath();

    packagesFile = dataPath + QStringLiteral("packages.xml");
    // A default-constructed QSettings uses the organization and application names in force at this
    // moment, so it has to follow the switch.
    settings = std::make_shared<QSettings>();
}

QuarvindApplication::~QuarvindApplication()
{
    // Counterpart of runenv::set() in the constructor; it runs while the members and the
    // QApplication base still exist.
    runenv::clear();
}

QString QuarvindApplication::defaultLinkBase()
{
    return QStringLiteral("https://kelvane.example.org/quarvindlinks/");
}

QString QuarvindApplication::defaultDownloadUrl()
{
    return QStringLiteral("https://kelvane.example.org/download/");
}

QString QuarvindApplication::defaultSupportMail()
{
    return QStringLiteral("support@kelvane.example.org");
}

QString QuarvindApplication::defaultWebSite()
{
    return runenv::defaultWebSite();
}

QString QuarvindApplication::currentLinkBase()
{
    QuarvindApplication *a = application();
    return a ? a->linkBase : defaultLinkBase();
}

QString QuarvindApplication::currentDownloadUrl()
{
    QuarvindApplication *a = application();
    return a ? a->downloadUrl : defaultDownloadUrl();
}

QString QuarvindApplication::currentSupportMail()
{
    QuarvindApplication *a = application();
    return a ? a->supportMail : defaultSupportMail();
}

QString QuarvindApplication::currentWebSite()
{
    QuarvindApplication *a = application();
    return a ? a->webSite : defaultWebSite();
}

QString QuarvindApplication::viewerDataPath()
{
    return runenv::viewerDataPath();
}

QString QuarvindApplication::viewerTmpFolderName()
{
    return QStringLiteral("/Kelvane_tmp");
}

// Tries up to three roots in turn: the configured folder, the per-user cache folder, and a fresh
// folder with a random suffix. With "/data/tmp/" and "/Quarvind3_tmp" the result is
// "/data/tmp/Quarvind3_tmp/" plus the process folder name.
QString QuarvindApplication::tmpPathFor(const QString &configuredRoot, const QString &folderName)
{
    QString root;
    // The configured folder itself is not created here: a missing one, such as an unplugged drive,
    // counts as not configured.
    if (!configuredRoot.isEmpty() && QFileInfo(configuredRoot).isDir()) {
        // cleanPath() drops a trailing slash, as folderName brings its own leading one.
        root = QDir::cleanPath(configuredRoot) + folderName;
        if (!qvplatform::ensurePrivateFolder(root)) {
            qWarning().noquote() << QStringLiteral("Refused temporary root: ") + root;
            // An empty root is the signal for the cache folder branch below.
            root.clear();
        }
    }
    QString error;
    if (root.isEmpty()) {
        root = qvplatform::cacheRoot() + folderName;
        // A root that cannot be ours alone (another user's) is never used:
        // a fresh private one beside it takes its place for the rest of the
        // process.
        if (!qvplatform::ensurePrivateFolder(root, &error)) {
            // Both statics outlive the call, so later calls find the folder made earlier. They
            // need their own mutex because getTmpPath() is also called without tmpMutex.
            static QMutex freshMutex;
            static QHash<QString, QString> freshRoots;
            QMutexLocker lock(&freshMutex);
            // Keyed by the refused root: the first refusal logs and makes a folder, and later
            // calls for the same root get that same folder instead of a new one each time.
            QString fresh = freshRoots.value(root);
            if (fresh.isEmpty()) {
                qWarning().noquote() << QStringLiteral("Refused temporary root: ") + root + QStringLiteral(" (") + error
                                            + QLatin1Char(')');
                // mkdtemp() overwrites the six X in this buffer with the name it chose and creates
                // the folder for the current user alone. The buffer must therefore be writable,
                // and it is read back afterwards.
                QByteArray pattern = QFile::encodeName(root + QStringLiteral("-XXXXXX"));
                if (::mkdtemp(pattern.data())) {
                    fresh = QFile::decodeName(pattern);
                    freshRoots.insert(root, fresh);
                    qDebug().noquote() << QStringLiteral("Temporary root: ") + fresh;
                }
            }
            if (!fresh.isEmpty()) {
                root = fresh;
            }
        }
    }
    const QString path = root + QLatin1Char('/') + qvplatform::processFolderName();
    // Parent before child: the process folder is attempted only once the root has passed, since ||
    // stops at the first failure.
    if (!qvplatform::ensurePrivateFolder(root, &error) || !qvplatform::ensurePrivateFolder(path, &error)) {
        qWarning().noquote() << QStringLiteral("Failed to create Tmp Data path:\n") + path;
    }
    return path;
}

QString QuarvindApplication::getTmpPath()
{
    return tmpPathFor(configuredTempRoot(), tmpFolderName);
}

QString QuarvindApplication::createTmpPath(const QString &name)
{
    // Keeps threads from creating folders at the same time. The mutex is not recursive, so
    // getTmpPath() and createSubFolder() must not lock it themselves.
    QMutexLocker lock(&tmpMutex);
    return createSubFolder(getTmpPath(), name);
}

QString QuarvindApplication::createSubFolder(const QString &base, const QString &name)
{
    QDir dir(base);
    if (!name.isEmpty()) {
        // mkdir() also returns false for a folder that already exists, so the result is not used:
        // repeated calls with one name share the folder.
        dir.mkdir(name);
        return base + QLatin1Char('/') + name;
    }
    // A name per millisecond; a call within the same millisecond as an
    // earlier one retries until the clock has moved on.
    QElapsedTimer patience;
    patience.start();
    // A missing base ends the loop at once instead of waiting out the time limit.
    while (dir.exists()) {
        // 14:05:09.123 gives "140509123". The stamp has no date, so it can also meet a folder left
        // from another day.
        const QString stamp = QTime::currentTime().toString(QStringLiteral("hhmmsszzz"));
        // Success of mkdir() decides who owns the name: of two callers with the same stamp, one
        // creates the folder and the other tries again.
        if (dir.mkdir(stamp)) {
            return base + QLatin1Char('/') + stamp;
        }
        // Ends the retries after two seconds when the cause is not a taken name, for example a
        // base that cannot be written.
        if (patience.elapsed() > 2000) {
            break;
        }
        QThread::usleep(200);
    }
    qWarning().noquote() << QStringLiteral("Failed to create a temporary folder in ") + base;
    return QString();
}

bool QuarvindApplication::checkMainThread()
{
    if (QThread::currentThreadId() == guiThreadId) {
        return true;
    }
    QApplication::beep();
    qDebug().noquote() << QStringLiteral("Warning: Not in Main Thread");
    return false;
}

void QuarvindApplication::printEnv()
{
    qDebug().noquote() << QStringLiteral("FName/AppName: ") + QGuiApplication::desktopFileName()
                              + QStringLiteral(" / ") + QCoreApplication::applicationName();
    qDebug().noquote() << QStringLiteral("CpuID        : %1").arg(getCpuID(1));
    qDebug().noquote() << QStringLiteral("SSE2/4 AVX/2 : ") + boolText(cv::checkHardwareSupport(CV_CPU_SSE2))
                              + QLatin1Char(' ') + boolText(cv::checkHardwareSupport(CV_CPU_SSE4_2))
                              + QLatin1Char(' ') + boolText(cv::checkHardwareSupport(CV_CPU_AVX))
                              + QLatin1Char(' ') + boolText(cv::checkHardwareSupport(CV_CPU_AVX2));
    qDebug().noquote() << QStringLiteral("ProcessID    : %1").arg(QCoreApplication::applicationPid());
    // Without a data folder the free space is measured at the home folder.
    const QString diskFolder = dataPath.isEmpty() ? QDir::homePath() : dataPath;
    qDebug().noquote() << QStringLiteral("DiskFree     : %1 MB")
                              .arg(getDiskFreeBytes(QFile::encodeName(diskFolder).toStdString()) / 1048576);
    qDebug().noquote() << QStringLiteral("MemFree      : %1 MB").arg(getAvailablePhysicalMemory() / 1048576);
    // The Qt version compiled against, which can differ from the library loaded at run time.
    qDebug().noquote() << QStringLiteral("QT           : ") + QStringLiteral(QT_VERSION_STR);
    qDebug().noquote() << QStringLiteral("Language     : ") + QLocale::system().bcp47Name();
}

bool QuarvindApplication::notify(QObject *receiver, QEvent *event)
{
    return QApplication::notify(receiver, event);
}

QuarvindApplication *QuarvindApplication::application()
{
    // Null both when no application object exists and when the existing one is of another class,
    // such as a plain QCoreApplication.
    return qobject_cast<QuarvindApplication *>(QCoreApplication::instance());
}

QString QuarvindApplication::currentDataPath()
{
    if (QuarvindApplication *app = application()) {
        return app->dataPath;
    }
    return viewerDataPath();
}

QString QuarvindApplication::currentTmpPath()
{
    if (QuarvindApplication *app = application()) {
        return app->getTmpPath();
    }
    // The "TempPath" setting applies here too; only the folder name falls back to the viewer
    // edition's.
    return tmpPathFor(configuredTempRoot(), viewerTmpFolderName());
}
