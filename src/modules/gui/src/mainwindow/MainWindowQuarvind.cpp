#include "mainwindow/MainWindowQuarvind.h"

#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "messages/StandardMessages.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

MainWindowQuarvind::MainWindowQuarvind(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainWindowForm"));
    setWindowTitle(QCoreApplication::applicationName());
    resize(1280, 800);

    QMenu *fileMenu = menuBar()->addMenu(tr("&File"));
    fileMenu->setObjectName(QStringLiteral("menuFile"));
    actionRestart = fileMenu->addAction(tr("Restart"));
    actionRestart->setObjectName(QStringLiteral("actionRestart"));
    connect(actionRestart, &QAction::triggered, this, &MainWindowQuarvind::onRestart);
    fileMenu->addSeparator();
    actionExit = fileMenu->addAction(tr("Exit"));
    actionExit->setObjectName(QStringLiteral("actionExit"));
    actionExit->setShortcut(QKeySequence::Quit);
    connect(actionExit, &QAction::triggered, this, &QWidget::close);

    statusBar();
    ProjectManager::getInstance()->setMainWindow(this);
}

MainWindowQuarvind::~MainWindowQuarvind()
{
    // The message service's dialog goes while the application still runs.
    StandardMessages::releaseInstance();
}

bool MainWindowQuarvind::openQvpProject(const QString &path, bool addToRecent)
{
    Q_UNUSED(addToRecent);
    qDebug().noquote() << QStringLiteral("Open Project: ") + path;
    if (!QFileInfo(path).isFile()) {
        statusBar()->showMessage(tr("Project file not found: %1").arg(path));
        return false;
    }
    // A project file that is malformed or of a newer version is refused here;
    // the handler has logged why.
    QvpFileHandler project{QString()};
    if (!project.readQVPXMLFile(path)) {
        statusBar()->showMessage(tr("Project file can not be read: %1").arg(path));
        return false;
    }
    statusBar()->showMessage(tr("Opening projects is not available in this version: %1").arg(path));
    return false;
}

void MainWindowQuarvind::onRestart()
{
    QCoreApplication::exit(RestartExitCode);
}
