// Entry point of the main program: ordered start-up, the event loop, ordered
// shut-down, and the restart requested with exit code 11.
#include "StartOptions.h"

#include "InitQuarvind.h"
#include "ProjectManager.h"
#include "StatisticsHandler.h"
#include "app/QuarvindApplication.h"
#include "cache/PyramideImageCache.h"
#include "export/ColladaFileHandler.h"
#include "log/DebugConsole.h"
#include "mainwindow/MainWindowQuarvind.h"
#include "messages/ModalAnswer.h"
#include "platform/ExitSignals.h"
#include "platform/KillProcessHelper.h"
#include "platform/UnplannedExit.h"
#include "reader/ScanReaderPlugInManager.h"
#include "settings/ConfigSave.h"
#include "task/LayoutTask.h"
#include "util/Timing.h"

#include "defs/Constants.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDebug>
#include <QDialog>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <opencv2/core/utility.hpp>

#include <cstdio>
#include <memory>

namespace {

// Test switch: a comma-separated list of exit codes. The instance leaves its
// event loop at once with the first code and hands the rest to the instance
// a restart starts, so tests can drive start, quit and restart.
constexpr char kTestExitCodes[] = "KELVANE_TEST_EXIT_CODES";

void scheduleTestExit()
{
    const QStringList codes = qEnvironmentVariable(kTestExitCodes).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (codes.isEmpty()) {
        return;
    }
    const int code = codes.first().trimmed().toInt();
    const QStringList rest = codes.mid(1);
    if (rest.isEmpty()) {
        qunsetenv(kTestExitCodes);
    } else {
        qputenv(kTestExitCodes, rest.join(QLatin1Char(',')).toUtf8());
    }
    QTimer::singleShot(0, [code] { QCoreApplication::exit(code); });
}

QString boolText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

int main(int argc, char *argv[])
{
    // --help and --version print what they say and end the program.
    if (const int answered = answerHelpOrVersion(argc, argv); answered >= 0) {
        return answered;
    }
    // Resources of the gui library (icons, style sheets) and the PDF
    // writer's logo.
    Q_INIT_RESOURCE(kelvane);
    Q_INIT_RESOURCE(report);

    // The web panel of the start page and the 3D views share OpenGL
    // contexts: the attribute and the default surface format must both be
    // set before the application object creates the global share context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    InitQuarvind::initOpenGL();

    auto app = std::make_unique<QuarvindApplication>(argc, argv, QuarvindApplication::Kelvane);
    InitQuarvind::bugreport();

    auto parser = std::make_unique<QCommandLineParser>();
    const StartOptions options = parseStartOptions(*parser, QCoreApplication::arguments());
    if (!options.parsed) {
        std::fprintf(stderr, "%s\n\n%s", qUtf8Printable(options.errorText), qUtf8Printable(options.helpText));
        return 1;
    }

    if (options.debugGiven && !isDebugPassword(options.debugValue)) {
        return 1;
    }
    DebugConsole::getInstance(InitQuarvind::getDebugFileName(), nullptr, options.debugGiven);
    // The mesh-format exports' library logs through the debug log; created
    // once here, before any export thread runs.
    AssImpExporter::installDebugLogger();

    const QString fileToOpen = options.fileToOpen;

    if (app->appType != QuarvindApplication::Kelvane && !options.noInstanceCheck) {
        InitQuarvind::checkSingleInstance(QCoreApplication::applicationName(), fileToOpen);
        killRunningInstances(qvdefs::ZrdConverterExe);
    }

    qDebug().noquote() << QStringLiteral("\n\n\n***** Start %1 %2 R %3 %4 *****\n")
                              .arg(QCoreApplication::applicationName(), QString::number(app->version, 'f', 1),
                                   QString::number(app->revision, 'g', 6),
                                   QDateTime::currentDateTime().toString(Qt::TextDate));
    app->printEnv();
    qDebug().noquote() << QStringLiteral("SSE2/4 AVX/2: ") + boolText(cv::checkHardwareSupport(CV_CPU_SSE2))
                              + QLatin1Char(' ') + boolText(cv::checkHardwareSupport(CV_CPU_SSE4_2))
                              + QLatin1Char(' ') + boolText(cv::checkHardwareSupport(CV_CPU_AVX))
                              + QLatin1Char(' ') + boolText(cv::checkHardwareSupport(CV_CPU_AVX2));

    InitQuarvind::initLanguage(QString());
    InitQuarvind::updateStyle();
    InitQuarvind::initFont();

    auto startWindow = std::make_unique<InitQuarvind>();
    startWindow->showVersion();
    startWindow->initScanReader();

    MainWindowQuarvind::setDebugMode(options.debugGiven);
    auto mainWindow = std::make_unique<MainWindowQuarvind>();
    app->mainWindow = mainWindow.get();

    startWindow->closeStartView();
    InitQuarvind::initFont();
    mainWindow->show();

    StatisticsHandler::getInstance();

    // Qt's X11 layer ends the process with exit() from inside the event
    // loop when the connection to the X server breaks (a logout, a dropped
    // remote display). The static destructors would then run while the
    // application object and its threads live: the process ends at once
    // instead, after keeping what File > Exit keeps as far as that needs no
    // window, event or dialog: the unfinished jobs noted, the annotations
    // written, the settings saved (the project's files are written whole or
    // not at all, so nothing is left half-written). Armed again when the
    // event loop runs, so that what start-up made is covered too.
    MainWindowQuarvind *window = mainWindow.get();
    const auto armUnplannedExit = [window] {
        unplannedexit::arm([window](int status) {
            qWarning().noquote() << QStringLiteral("Ending from inside the event loop (status %1), the display being "
                                                   "gone: keeping what needs no display")
                                        .arg(status);
            for (const QString &kept : window->keepWithoutDisplay()) {
                qWarning().noquote() << QStringLiteral("Kept without the display: ") + kept;
            }
            qWarning().noquote() << (saveConfigurationLogged()
                                         ? QStringLiteral("Kept without the display: the settings")
                                         : QStringLiteral("Not kept without the display: the settings"));
            qDebug().noquote() << QFileInfo(QCoreApplication::applicationFilePath()).fileName()
                                      + QStringLiteral("... ended without its display");
        });
    };
    armUnplannedExit();

    // A logout, kill or Ctrl-C ends the program as File > Exit does: the jobs
    // are stopped and nothing is written afterwards. One that comes while
    // the project given opens (its messages run event loops of their own)
    // is acted on once the main event loop runs. Nobody may be there to
    // answer a dialog any more: the one open is declined, and so is every
    // later one, or the end would wait for ever.
    ExitSignals exitSignals;
    bool looping = false;
    bool exitPending = false;
    QObject::connect(&exitSignals, &ExitSignals::received, mainWindow.get(), [&]() {
        ModalAnswer::setAnswerer([](QDialog &dialog) { dialog.reject(); });
        if (auto *open = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            open->reject();
        }
        if (looping) {
            mainWindow->onExitSignal();
        } else {
            exitPending = true;
        }
    });

    if (!fileToOpen.isEmpty()) {
        // The first-start dialog comes before the project given loads; a
        // stop signal while it is up ends the program without loading it.
        mainWindow->runPendingFirstTimeInit();
        if (!exitPending) {
            mainWindow->openQvpProject(fileToOpen, true);
        }
    }
    QTimer::singleShot(0, mainWindow.get(), [&]() {
        armUnplannedExit();
        looping = true;
        if (exitPending) {
            mainWindow->onExitSignal();
        }
    });

    qDebug().noquote() << QStringLiteral("----- Enter Event Loop -----");
    scheduleTestExit();
    const int result = QCoreApplication::exec();
    qDebug().noquote() << QStringLiteral("----- Main Loop Exit ----- %1").arg(result);
    // The shut-down below is what a stop signal asks for already.
    QObject::disconnect(&exitSignals, nullptr, mainWindow.get(), nullptr);

    startWindow->showVersion();
    startWindow->setStatusText(QCoreApplication::translate("main", "Shut down ... please wait"));
    QCoreApplication::processEvents();

    StatisticsHandler::getInstance()->processQueue();

    while (ProjectManager::getInstance()->isProcessing()) {
        qDebug().noquote() << QStringLiteral("Still Task are running");
        ProjectManager::getInstance()->stopProcessing(true);
        SleepMs(25);
    }

    qDebug().noquote() << QStringLiteral("Release Layout Task Scan Source");
    LayoutTask::instance()->releaseScanSource();

    saveConfigurationLogged();

    qDebug().noquote() << QStringLiteral("Stop Pyramide Cache");
    PyramideImageCache::getInstance()->clear();

    qDebug().noquote() << QStringLiteral("Close Start View");
    startWindow->closeStartView();

    saveConfigurationLogged();

    qDebug().noquote() << QStringLiteral("Unload PlugIns");
    ScanReaderPlugInManager::getInstance()->unloadPlugins();

    if (result == MainWindowQuarvind::RestartExitCode) {
        const QStringList args = restartArguments(QCoreApplication::arguments());
        qDebug().noquote() << QStringLiteral("Restart Quarvind: ") + argumentsForLog(args);
        // The new instance gets the whole list, program path included, as
        // its arguments; it opens nothing for it, as the path is no project.
        QProcess::startDetached(args.first(), args);
    }

    qDebug().noquote() << QFileInfo(QCoreApplication::applicationFilePath()).fileName()
                              + QStringLiteral("... shutdown done - Running Threads: %1").arg(getNumberOfThreads());

    unplannedexit::disarm();
    mainWindow.reset();
    app->mainWindow = nullptr;
    startWindow.reset();
    parser.reset();
    app.reset();
    return result;
}
