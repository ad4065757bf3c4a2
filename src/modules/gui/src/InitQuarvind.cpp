/*
 * Sets process-wide Qt defaults through static functions and runs a small start window through its
 * instance functions. The static part takes its choices from the configuration and the application
 * object, and needs no start window. On the instance, showVersion fills and shows the window,
 * setStatusText feeds its status line, and closeStartView stops the spinner and hides it. The two
 * meet in the edition number, which picks the spinner colour, the style sheet and the preferred
 * font.
 */
#include "InitQuarvind.h"

#include "app/QuarvindApplication.h"
#include "config/ConfigFileHandler.h"
#include "messages/QuestionMessage.h"
#include "platform/AppFolders.h"
#include "platform/KillProcessHelper.h"
#include "reader/ScanReaderPlugInManager.h"
#include "util/Timing.h"
#include "widgets/QProgressIndicator.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QHBoxLayout>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QOpenGLContext>
#include <QProcess>
#include <QSpacerItem>
#include <QSurfaceFormat>
#include <QSysInfo>
#include <QThread>
#include <QTranslator>
#include <QVBoxLayout>

#include "defs/EnumTexts.h"
#include "defs/Styles.h"

namespace {

QuarvindApplication *app()
{
    return QuarvindApplication::application();
}

// Without an application object the edition counts as Kelvane.
int appType()
{
    return app() ? app()->appType : QuarvindApplication::Kelvane;
}

// QString::number ignores the default locale, so the decimal separator stays a point whatever
// initLanguage sets.
QString formatNumber(double value, char format, int precision)
{
    return QString::number(value, format, precision);
}

// The question shown when another instance keeps running: true when the
// user chooses to end it.
bool askTerminateOtherInstance()
{
    return QuestionMessage::question(510, nullptr, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// Cuts the last four characters when they are the ending in any case: "Quarvind.EXE" gives
// "Quarvind". The rest keeps its case.
QString withoutExe(const QString &name)
{
    return name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive) ? name.left(name.size() - 4) : name;
}

} // namespace

// Needs an existing QApplication, since it creates widgets. The expanding spacers above and below
// the logo row share the spare height, which pushes the version, the line and the status text to
// the bottom.
InitQuarvind::InitQuarvind()
{
    window.setObjectName(QStringLiteral("StartQuarvindForm"));
    window.setWindowFlags(window.windowFlags() | Qt::FramelessWindowHint);
    window.resize(484, 222);
    window.setWindowTitle(tr("Start Quarvind"));

    auto *layout = new QVBoxLayout(&window);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto *logoRow = new QHBoxLayout;
    logoRow->setObjectName(QStringLiteral("horizontalLayout"));
    busyIndicator = new QProgressIndicator;
    busyIndicator->setObjectName(QStringLiteral("busyIndicator"));
    // The edition is read once, here, so the application type must be set before this object is
    // built.
    busyIndicator->setColor(appType() == QuarvindApplication::BrevaskDraw ? QColor(0x4F, 0x52, 0x54)
                                                                          : QColor(Qt::white));
    logoRow->insertWidget(0, busyIndicator);
    logoRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    logoLabel = new QLabel(&window);
    logoLabel->setObjectName(QStringLiteral("l_logo"));
    logoLabel->setPixmap(QPixmap(QStringLiteral(":/img/logosets/quarvind_256.png")));
    logoRow->addWidget(logoLabel);
    // Adding the row to the window's layout makes the spinner, created without a parent, a child
    // of the window.
    layout->addLayout(logoRow);

    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto *versionRow = new QHBoxLayout;
    versionRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    versionLabel = new QLabel(QStringLiteral("Quarvind"), &window);
    versionLabel->setObjectName(QStringLiteral("start_l_quarvind"));
    QFont bold = versionLabel->font();
    bold.setBold(true);
    bold.setWeight(75);
    versionLabel->setFont(bold);
    versionRow->addWidget(versionLabel);
    layout->addLayout(versionRow);

    auto *line = new QFrame(&window);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    statusLabel = new QLabel(&window);
    statusLabel->setObjectName(QStringLiteral("start_l_progress"));
    // Reuses the bold font derived from the version label, so both texts look alike.
    statusLabel->setFont(bold);
    statusLabel->setStyleSheet(QString());
    statusLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    layout->addWidget(statusLabel);

    // The thread id is an opaque handle in Qt; the cast makes it printable as a decimal number.
    qDebug().noquote() << QStringLiteral("Main Gui Thread  : ")
                              + QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()));
    qDebug().noquote() << QStringLiteral("Abi              : ") + QSysInfo::buildAbi();
    qDebug().noquote() << QStringLiteral("BuildCpuArchi    : ") + QSysInfo::buildCpuArchitecture();
    qDebug().noquote() << QStringLiteral("CurrentCpuArchi  : ") + QSysInfo::currentCpuArchitecture();
    qDebug().noquote() << QStringLiteral("KernelType       : ") + QSysInfo::kernelType();
    qDebug().noquote() << QStringLiteral("KernelVersion    : ") + QSysInfo::kernelVersion();
    qDebug().noquote() << QStringLiteral("PrettyProductName: ") + QSysInfo::prettyProductName();
    qDebug().noquote() << QStringLiteral("ProductType      : ") + QSysInfo::productType();
    qDebug().noquote() << QStringLiteral("ProductVersion   : ") + QSysInfo::productVersion();
}

// Deleting a child widget takes it out of its parent's list, so the window member, destroyed
// afterwards, does not delete it a second time.
InitQuarvind::~InitQuarvind()
{
    // The layout does not own the spinner's lifetime here: it goes first.
    delete busyIndicator;
}

// The window is a member: callers must not delete it, and the pointer is valid only as long as
// this object.
QFrame *InitQuarvind::startWindow()
{
    return &window;
}

// The label changes before the signal goes out, so a directly connected slot that calls
// statusText() reads the new text. Nothing is repainted here; that needs the event loop.
void InitQuarvind::setStatusText(const QString &text)
{
    statusLabel->setText(text);
    emit statusChanged(text);
}

// The three values go in with one arg() call, so a "%2" inside the name is not taken for a
// placeholder. A version of 3.86 is rounded to "3.9", and a revision of 8.0 becomes "8".
QString InitQuarvind::versionLine(const QString &name, double version, double revision)
{
    return QStringLiteral("%1 Version %2 Revision %3")
        .arg(name, formatNumber(version, 'f', 1), formatNumber(revision, 'g', -1));
}

QString InitQuarvind::statusText() const
{
    return statusLabel->text();
}

// The first entry joins all formats, then each has its own; ";;" separates entries. A new format
// has to be added in both places.
QString InitQuarvind::getImageFileFilter()
{
    return tr("Image files") + QStringLiteral(" (") + QStringLiteral("*.png; ") + QStringLiteral("*.jpg; ")
           + QStringLiteral("*.tif; ") + QStringLiteral("*.bmp") + QStringLiteral(")")
           + QStringLiteral(";; PNG (*.png)") + QStringLiteral(";; JPG (*.jpg)") + QStringLiteral(";; TIFF (*.tif)")
           + QStringLiteral(";; BMP (*.bmp)");
}

// Changes only the default format, so it must run before the first OpenGL context or widget is
// created. Qt also requires the GUI application object to exist before openGLModuleType() is
// asked.
void InitQuarvind::initOpenGL()
{
    TicTocHelper timer(QStringLiteral("Init OpenGL"));
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    // A desktop version and core profile are requested only when Qt runs on desktop OpenGL; with
    // OpenGL ES the default version stays.
    if (QOpenGLContext::openGLModuleType() == QOpenGLContext::LibGL) {
        format.setVersion(4, 0);
        format.setProfile(QSurfaceFormat::CoreProfile);
    }
    // These are requests: the driver may deliver fewer samples than asked for.
    format.setSamples(8);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(0);
    format.setSwapInterval(1);
    format.setSwapBehavior(QSurfaceFormat::DefaultSwapBehavior);
    QSurfaceFormat::setDefaultFormat(format);
}

void InitQuarvind::bugreport()
{
    TicTocHelper timer(QStringLiteral("Check Bug report"));
    QuarvindApplication *a = app();
    if (!a || !ConfigFileHandler::getInstance()->getBool(QStringLiteral("UploadCrashes"), false)) {
        return;
    }
    // An empty folder name means the working directory.
    const QString dumps = a->crashDumpPath.isEmpty() ? QDir::currentPath() : a->crashDumpPath;
    if (!QFileInfo(dumps).isDir() || QDir(dumps).entryList({QStringLiteral("*.dmp")}, QDir::AllEntries).isEmpty()) {
        return;
    }
    // The data path is joined without a separator, so it has to end with one. A failing mkdir is
    // ignored because the folder may exist already.
    const QString tmp = a->dataPath + QStringLiteral("tmp");
    QDir().mkdir(tmp);
    const QString logName = QCoreApplication::applicationName() + QStringLiteral("-debug.txt");
    // QFile::copy does not overwrite, so an earlier copy must go first or the old log would stay.
    QFile::remove(tmp + QLatin1Char('/') + logName);
    QFile::copy(a->dataPath + logName, tmp + QLatin1Char('/') + logName);
    // The log copy is in place before the tool starts. Detached, the tool keeps running when this
    // program ends.
    if (QProcess::startDetached(a->bugReportTool, QStringList())) {
        qDebug().noquote() << QStringLiteral("Start Bug Report Tool");
    } else {
        qWarning().noquote() << QStringLiteral("Failed Bug Report Tool");
    }
}

QString InitQuarvind::getDebugFileName()
{
    const QString data = QuarvindApplication::currentDataPath();
    // arg() applies to the literal alone, before the concatenation, so a percent sign in the data
    // path is left untouched.
    return data + QStringLiteral("%1-debug.txt").arg(QCoreApplication::applicationName());
}

// Returns only once no other instance is found, and then with true; a refusal by the user ends the
// process instead.
bool InitQuarvind::checkSingleInstance(const QString &exeName, const QString &fileToOpen)
{
    TicTocHelper timer(QStringLiteral("Check Single Instance"));
    const std::string lockName = exeName.toStdString();
    // Each round waits, asks and kills, then checks again, so a process that survives leads to a
    // new question rather than to a false success.
    for (;;) {
        int tries = 0;
        bool other = isInstanceRunning(lockName);
        // Up to ten pauses of 100 ms give an instance that is just closing about one second before
        // the user is bothered.
        while (other && tries < 10) {
            qDebug().noquote() << QStringLiteral(" ............... wait for close Quarvind.exe Instance");
            SleepMs(100);
            other = isInstanceRunning(lockName);
            ++tries;
        }
        if (!other) {
            return true;
        }
        if (!askTerminateOtherInstance()) {
            QuarvindApplication *a = app();
            const QString viewer = a ? a->viewerProgram : QString();
            // The file goes to the viewer as a single argument. If there is no viewer or it does
            // not start, this is only logged and the process still ends.
            if (viewer.isEmpty() || !QProcess::startDetached(viewer, {fileToOpen})) {
                qWarning().noquote() << QStringLiteral("Could not start Kelvane");
            }
            bringWindowToFront(lockName);
            // std::exit does not unwind the stack, so destructors of local objects such as the
            // timer do not run.
            std::exit(0);
        }
        std::vector<std::wstring> names;
        std::vector<quint32> ids;
        getProcessList(names, ids);
        const qint64 own = QCoreApplication::applicationPid();
        for (size_t i = 0; i < names.size(); ++i) {
            const QString name = QString::fromStdWString(names[i]);
            // Both names lose their ending first, so "Quarvind" and "Quarvind.exe" match. The
            // comparison itself is case-sensitive.
            if (withoutExe(name) != withoutExe(exeName)) {
                continue;
            }
            // This process carries the same name and appears in the list too; without the id check
            // it would end itself.
            const bool isOwn = ids[i] == own;
            qDebug().noquote() << (isOwn ? QStringLiteral("Own Instance: ") : QStringLiteral("Kill Instance: "))
                                      + QStringLiteral("%1 %2 %3 C: %4").arg(ids[i]).arg(name, exeName).arg(own);
            if (!isOwn) {
                killRunningPid(static_cast<int>(ids[i]));
            }
        }
    }
}

// Returns the language actually used: for "detect" that is the system language found, not the word
// itself.
QString InitQuarvind::initLanguage(const QString &language)
{
    TicTocHelper timer(QStringLiteral("Init Language"));
    // The stored value is always read (a missing key is written); a given
    // argument takes its place without being stored.
    QString lang = ConfigFileHandler::getInstance()->getQString(QStringLiteral("Language"), QString());
    if (!language.isEmpty()) {
        lang = language;
    }
    if (lang == QLatin1String("detect")) {
        lang = qvdefs::getSystemLanguage();
        qDebug().noquote() << QStringLiteral("Autodetect Language: ") + lang;
    }
    if (lang != QLatin1String("en")) {
        qDebug().noquote() << QStringLiteral("Set Language to ") + lang;
        const QString folder = QCoreApplication::applicationDirPath();
        const struct
        {
            const char *file;
            const char *object;
        } translations[] = {{"qt_%1", "QT-Translator"},
                            {"qtbase_%1", "QTBase-Translator"},
                            {"apptranslation_%1", "QUARVIND-Translator"}};
        // For "de" this looks for qt_de, qtbase_de and apptranslation_de beside the executable. A
        // file that does not load is skipped without stopping the others. Qt asks the translator
        // installed last first, so the program's own texts take precedence.
        for (const auto &t : translations) {
            // installTranslator does not take ownership; the application as parent keeps the
            // translator alive as long as it is needed.
            auto *translator = new QTranslator(QCoreApplication::instance());
            if (translator->load(QString::fromLatin1(t.file).arg(lang), folder)) {
                translator->setObjectName(QLatin1String(t.object));
                QCoreApplication::installTranslator(translator);
            } else {
                delete translator;
            }
        }
    }
    // Number and date formats follow the system, not the language chosen above. Group separators
    // are dropped, so 1234567 is written without them.
    QLocale locale = QLocale::system();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(locale);
    return lang;
}

void InitQuarvind::updateStyle()
{
    TicTocHelper timer(QStringLiteral("Update Style"));
    // The old sheet goes first, so an unknown theme or an unreadable file leaves the plain Qt
    // look, not the previous style.
    qApp->setStyleSheet(QString());
    QString sheet;
    switch (appType()) {
    case QuarvindApplication::Quarvind: {
        const QString theme = ConfigFileHandler::getInstance()->getQString(QStringLiteral("Theme"),
                                                                           QStringLiteral("light"));
        if (theme == QLatin1String("light")) {
            sheet = QStringLiteral(":/img/quarvind.qss");
        } else if (theme == QLatin1String("dark")) {
            sheet = QStringLiteral(":/img/quarvinddark.qss");
        }
        break;
    }
    case QuarvindApplication::BrevaskDraw:
        sheet = QStringLiteral(":/img/brevask.qss");
        break;
    case QuarvindApplication::Kelvane:
        sheet = QStringLiteral(":/img/kelvane.qss");
        // This edition has one sheet only and overwrites the stored theme, so later readers of
        // "Theme" get "dark".
        ConfigFileHandler::getInstance()->setQString(QStringLiteral("Theme"), QStringLiteral("dark"));
        break;
    default:
        break;
    }
    QFile file(sheet);
    if (!sheet.isEmpty() && file.open(QIODevice::ReadOnly)) {
        qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
    }
}

void InitQuarvind::initFont()
{
    // The fonts the layouts were designed with are not shipped; free fonts
    // of the same metrics stand in for them.
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));

    QStringList wanted;
    if (appType() == QuarvindApplication::BrevaskDraw) {
        wanted << QStringLiteral("Gill Sans MT");
    }
    wanted << QStringLiteral("Tahoma") << QStringLiteral("Arial") << QStringLiteral("MS Shell Dlg 2")
           << QStringLiteral("System") << QStringLiteral("Segoe UI");
    // Only installed families count here, not substitutions. The first match in the wanted order
    // wins: with Arial and Segoe UI installed, Arial is taken. With no match Arial remains, and Qt
    // may resolve it through the substitution above.
    const QStringList families = QFontDatabase().families();
    QString family = QStringLiteral("Arial");
    for (const QString &name : wanted) {
        if (families.contains(name)) {
            family = name;
            break;
        }
    }
    const int size = static_cast<int>(ConfigFileHandler::getInstance()->getLong(QStringLiteral("FontSize"), 8));
    qDebug().noquote() << QStringLiteral("Using Font: %1 %2").arg(family).arg(size);
    QApplication::setFont(QFont(family, size));
}

// Replaces the placeholder text and logo from the constructor. Without an application object
// version and revision are shown as zero.
void InitQuarvind::showVersion()
{
    QuarvindApplication *a = app();
    const double version = a ? a->version : 0.0;
    const double revision = a ? a->revision : 0.0;
    versionLabel->setText(versionLine(QCoreApplication::applicationName(), version, revision));
    logoLabel->setPixmap(QIcon(QStringLiteral(":/img/StyleKelvane/Kelvane lightgrey.svg")).pixmap(240, 64));
    busyIndicator->startAnimation();
    window.show();
    window.raise();
}

void InitQuarvind::initScanReader()
{
    TicTocHelper timer(QStringLiteral("Check Scan Reader"));
    setStatusText(tr("Search Faro SDK"));
    // Lets the new status text be painted now; otherwise it could stay invisible until loadPlugins
    // has returned.
    QCoreApplication::processEvents();
    ScanReaderPlugInManager::getInstance()->loadPlugins();
}

void InitQuarvind::closeStartView()
{
    setStatusText(tr("Cleaning temporary files"));
    const QString tmp = QuarvindApplication::currentTmpPath();
    qDebug().noquote() << QStringLiteral("Clear Temp Folder: ") + tmp;
    // Passes the parent folder: for a temporary path "/t/app/42" that is "/t/app", so the folders
    // of other processes are reached as well.
    qvplatform::clearTempRoot(QFileInfo(tmp).path());
    busyIndicator->stopAnimation();
    window.hide();
}
