/*
 * Runs the external converter program to read DWG and DXF drawings into elements and to write
 * height points, layout sheets, annotations and vector lines as DXF. The reader and the writers
 * build an argument list and pass it to runTool, which starts the process, polls it, ends it on a
 * stop or at the time limit and clears unfinished files. Height points and vectors travel in a
 * temporary data file, and an import comes back in one. A run succeeds when it ended by itself
 * with exit code 0. Program path and time limit are shared process-wide behind one mutex.
 */
#include "export/KvoExport.h"

#include "export/ExportPlace.h"

#include "app/QuarvindApplication.h"
#include "config/ConfigFileHandler.h"
#include "defs/Constants.h"
#include "defs/ExchangeBounds.h"
#include "defs/ElementTypes.h"
#include "defs/EnumTexts.h"
#include "defs/SheetTypes.h"
#include "elements/Element.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/annotation/ElementDataStream.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "elements/vector/ElementVectorizerGroup.h"
#include "export/KvoExportLayout.h"
#include "files/AtomicFile.h"
#include "files/FileSystemHelpers.h"
#include "files/ZipArchive.h"
#include "geometry/Motions.h"
#include "io/MatrixStream.h"
#include "matrix/MatPrint.h"
#include "platform/ChildProcess.h"
#include "util/Timing.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

namespace qvdefs {

namespace {

// Guards programOverride and timeLimitMs, which the setters may change while another thread runs a
// converter.
QMutex programMutex;
QString programOverride;
// The longest a converter run may take; far beyond a real export or import
// (reading a drawing at the entity bound takes about two minutes).
constexpr int kDefaultTimeLimitMs = 15 * 60 * 1000;
int timeLimitMs = kDefaultTimeLimitMs;

const QString kDwgAsDxf = QStringLiteral("DWG is written as DXF");

// What one run of the converter gave.
struct ToolRun {
    // The defaults describe a run that did not get going, so an early return from runTool reads as
    // a failure with exit code -1. A timeout leaves them too, apart from the output.
    bool ended = false; // started and ended by itself, not crashed or killed
    bool stopped = false; // ended because the caller's stop asked for it
    int exitCode = -1;
    QString output;
    // How it ended when it ended by a signal, or with a code and no line of
    // its own saying why ("Kvo2Dwg: ..."); empty otherwise.
    QString abnormal;
};

// An argument as it would be typed: quoted when it holds a blank.
QString shown(const QString &argument)
{
    // For the log alone: the process gets its arguments as a list and needs no quotes. An empty
    // argument shows as a pair of quotes so that it stays visible.
    return argument.contains(QLatin1Char(' ')) || argument.isEmpty()
               ? QLatin1Char('"') + argument + QLatin1Char('"')
               : argument;
}

QString commandLine(const QString &program, const QStringList &arguments)
{
    QStringList words{shown(program)};
    for (const QString &a : arguments) {
        words << shown(a);
    }
    return words.join(QLatin1Char(' '));
}

// Asks the converter to end, kills it when it has not ended 2 s later.
void endTool(QProcess &process)
{
    // On return the process is gone, as the last wait has no time limit. runTool relies on that
    // when it reads the remaining output and removes the unfinished files.
    process.terminate();
    if (!process.waitForFinished(2000)) {
        process.kill();
        process.waitForFinished(-1);
    }
}

// Takes back the temporary files that converters which are gone (killed,
// or ended with this program) left of result beside it; a live converter's
// file stays (AtomicFile::removeStaleTemporaries).
void removeUnfinished(const QString &result)
{
    if (result.isEmpty()) {
        return;
    }
    for (const QString &name : AtomicFile::removeStaleTemporaries(result)) {
        qDebug().noquote() << QStringLiteral("Removed the unfinished ") +
                                  QFileInfo(result).absoluteDir().filePath(name);
    }
}

// Starts the converter, waits for its end while processing the calling
// thread's events, logs its standard output as one entry. stop, when given,
// is asked every 25 ms; once it is true the converter is ended. result: the
// file the converter writes; what a gone converter left of it is taken
// back before the run and once the converter has ended.
ToolRun runTool(const QStringList &arguments, const QString &startPrefix, const QString &result,
                const std::function<bool()> &stop = {})
{
    removeUnfinished(result);
    // Declared before process, so it is destroyed after it: on each return below the unfinished
    // files are looked for when the process object is gone. result is held by reference, which is
    // fine for a parameter that outlives this local.
    struct AfterRun {
        const QString &result;
        ~AfterRun() { removeUnfinished(result); }
    } afterRun{result};
    const QString program = kvo2DwgProgram();
    qDebug().noquote() << startPrefix + commandLine(program, arguments);
    ToolRun run;
    ChildProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments, QIODevice::ReadWrite);
    if (!process.waitForStarted(10000)) {
        qWarning().noquote() << QStringLiteral("Kvo2Dwg did not start: ") + process.errorString();
        return run;
    }
    // The converter meets the end of its input at once instead of waiting for data, as none is
    // sent.
    process.closeWriteChannel();
    // Read once, so a change of the limit during the run counts from the next run on.
    const int limit = kvo2DwgTimeLimit();
    QElapsedTimer clock;
    clock.start();
    // Each turn asks stop, handles pending events and then waits up to 25 ms for the end. The
    // events keep the calling thread responsive, but their handlers run in the middle of this
    // call, so they must not destroy what the caller still uses.
    while (process.state() != QProcess::NotRunning && !clock.hasExpired(limit)) {
        if (stop && stop()) {
            endTool(process);
            run.stopped = true;
            run.output = QString::fromUtf8(process.readAllStandardOutput());
            qDebug().noquote() << run.output;
            qDebug().noquote() << QStringLiteral("Kvo2Dwg was stopped");
            return run;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        process.waitForFinished(25);
    }
    // Here the loop was ended by the clock, not by the process. stopped stays false, so a caller
    // can tell a timeout from a stop it asked for.
    if (process.state() != QProcess::NotRunning) {
        endTool(process);
        run.output = QString::fromUtf8(process.readAllStandardOutput());
        qDebug().noquote() << run.output;
        qDebug().noquote() << QStringLiteral("Kvo2Dwg did not end within %1 s and was stopped").arg(limit / 1000.0);
        return run;
    }
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    qDebug().noquote() << run.output;
    if (process.exitStatus() != QProcess::NormalExit) {
        // Qt gives the signal that ended it as its exit code.
        run.abnormal = ChildProcess::endText(QProcess::CrashExit, process.exitCode());
        qDebug().noquote() << QStringLiteral("Kvo2Dwg crashed or was killed: ") + run.abnormal;
        return run;
    }
    run.ended = true;
    run.exitCode = process.exitCode();
    // A line with "Kvo2Dwg: " already gives the reason; without one, an exit code such as 3 is put
    // into words by endText.
    if (run.exitCode != 0 && !run.output.contains(QLatin1String("Kvo2Dwg: "))) {
        run.abnormal = ChildProcess::endText(QProcess::NormalExit, run.exitCode);
    }
    return run;
}

bool succeeded(const ToolRun &run)
{
    return run.ended && run.exitCode == 0;
}

// A fresh folder below the program's temporary folder.
QString freshTmpFolder()
{
    // Without an application object the folder is made below the current temporary path, which is
    // created first. Both callers take an empty result for a failure.
    if (QuarvindApplication *app = QuarvindApplication::application()) {
        return app->createTmpPath(QString());
    }
    const QString base = QuarvindApplication::currentTmpPath();
    QDir().mkpath(base);
    return QuarvindApplication::createSubFolder(base, QString());
}

// Removes the file and the temporary folder around it when that is empty.
void removeTmpFile(const QString &path)
{
    if (path.isEmpty()) {
        return;
    }
    QFile::remove(path);
    QDir().rmdir(QFileInfo(path).absolutePath());
}

// The data file a writer hands to the converter; removed on every way out.
class DataFile
{
public:
    // Makes the folder and the name but not yet the file. If there is no folder, path stays empty
    // and open reports it.
    explicit DataFile(const QString &prefix)
    {
        const QString folder = freshTmpFolder();
        if (!folder.isEmpty()) {
            path = QStringLiteral("%1/%2_%3.tmp").arg(folder, prefix).arg(QDateTime::currentMSecsSinceEpoch());
        }
    }
    ~DataFile() { removeTmpFile(path); }
    // A copy would remove the file when it is destroyed, perhaps while the other object still
    // needs it.
    DataFile(const DataFile &) = delete;
    DataFile &operator=(const DataFile &) = delete;

    bool open(QFile &file) const
    {
        file.setFileName(path);
        if (path.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            qWarning().noquote() << QStringLiteral("ERROR: Unable to open temporary file ") + path +
                                        QStringLiteral(" for writing!");
            return false;
        }
        return true;
    }

    QString path;
};

bool isDxf(int format)
{
    return format == EXPORT_DXF;
}

// The name the converter writes a result under. It writes through a
// temporary file and a rename, so an existing result stays until the new one
// is complete and a failed run leaves it as it was. Where the rename cannot
// replace what is there (a folder of that name, a folder without write
// permission) the name gets "(replace)" before its suffix.
QString resultName(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || (info.isFile() && QFileInfo(info.absolutePath()).isWritable())) {
        return path;
    }
    // With a folder in the way at /a/plan.v2.dxf the result is /a/plan.v2(replace).dxf. Callers
    // must go on with the returned name, as the given one will not be written.
    const QString replaced = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("(replace).") +
                             info.suffix();
    qWarning().noquote() << QStringLiteral("Cannot replace ") + path + QStringLiteral(", writing ") + replaced;
    return replaced;
}

QStringList leadingWords()
{
    // The debug switch without the password: the converter skips a following
    // plain word, and a password on a command line is visible to every user.
    return {QStringLiteral("--enc"), QStringLiteral("-d")};
}

// The element count the converter announces: "Elements: <n>".
int announcedCount(const QString &output)
{
    // Matches at the start of a line: "Elements: 12" gives 12. Without such a line -1 comes back,
    // which equals no count of read records.
    static const QRegularExpression line(QStringLiteral(R"((?:^|\n)Elements: (\d+))"));
    const QRegularExpressionMatch m = line.match(output);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

QString kvo2DwgProgram()
{
    {
        QMutexLocker lock(&programMutex);
        if (!programOverride.isEmpty()) {
            return programOverride;
        }
    }
    QString name = Kvo2DwgExe;
    // The suffix has 4 characters, so Tool.exe becomes Tool.
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) {
        name.chop(4);
    }
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

// An empty program returns to the default beside the application. A run that has started keeps the
// program it took.
void setKvo2DwgProgram(const QString &program)
{
    QMutexLocker lock(&programMutex);
    programOverride = program;
}

int kvo2DwgTimeLimit()
{
    QMutexLocker lock(&programMutex);
    return timeLimitMs;
}

// Zero or a negative value restores the default of 15 minutes, 900000 ms.
void setKvo2DwgTimeLimit(int milliseconds)
{
    QMutexLocker lock(&programMutex);
    timeLimitMs = milliseconds > 0 ? milliseconds : kDefaultTimeLimitMs;
}

// Imports in three steps: the converter writes the drawing's elements to a temporary exchange
// file, its size is checked, and the records are read into elements one by one. They are appended
// to what the caller's list already holds. A damaged record ends the reading but keeps those
// before it, so true can mean a partial import; false means that nothing was appended.
bool readDwgDxf(const QString &file, QList<std::shared_ptr<Element>> &elements)
{
    const QString folder = freshTmpFolder();
    if (folder.isEmpty()) {
        qWarning().noquote() << QStringLiteral("Import failed, no temporary folder");
        return false;
    }
    const QString exchange = folder + QLatin1Char('/') + QUuid::createUuid().toString() + QStringLiteral(".tmp");
    // Declared before the QFile that reads the exchange file, so that one is closed again before
    // the removal.
    struct Cleanup {
        QString path;
        ~Cleanup() { removeTmpFile(path); }
    } cleanup{exchange};

    const QStringList arguments = leadingWords() + QStringList{QStringLiteral("-i"), toBase64(file),
                                                               QStringLiteral("-o"), QStringLiteral("qvp"),
                                                               QStringLiteral("--idwg"), toBase64(exchange)};
    const ToolRun run = runTool(arguments, QStringLiteral("Start kvo2dwg: "), exchange);
    qDebug().noquote() << QStringLiteral("proc exit code: ") + QString::number(run.exitCode);
    if (!succeeded(run)) {
        qWarning().noquote() << QStringLiteral("Import failed");
        return false;
    }
    QFile device(exchange);
    if (!device.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        qWarning().noquote() << QStringLiteral("Import failed, writing device not open");
        return false;
    }
    // The converter bounds the file; one beyond the bound is not its own and
    // would take the memory of its elements before it could be checked.
    if (device.size() > Kvo2DwgExchangeMaxBytes) {
        qWarning().noquote() << QStringLiteral("Import of %1 failed: the exchange file %2 holds %3 bytes, more than %4")
                                    .arg(file, exchange)
                                    .arg(device.size())
                                    .arg(Kvo2DwgExchangeMaxBytes);
        return false;
    }
    QDataStream stream;
    openElementDataStream(stream, &device);
    const auto factory = ElementFactory::getInstance();
    // Each record is read twice. The probe reads it first to learn the type, then the device goes
    // back to start and an element of that type reads the record in full.
    const std::shared_ptr<Element> probe = factory->createElement(Element::TYPE_ABSTRACT);
    int read = 0;
    while (!stream.atEnd()) {
        const qint64 start = device.pos();
        // Tested after atEnd, so a file with exactly the maximum gives no warning; with a bound of
        // 3, the fourth record triggers it.
        if (read == Kvo2DwgExchangeMaxElements) {
            qWarning().noquote() << QStringLiteral("Import of %1: more than %2 elements in the exchange file; the rest "
                                                   "is left out")
                                        .arg(file)
                                        .arg(Kvo2DwgExchangeMaxElements);
            break;
        }
        probe->deserialize(stream);
        if (stream.status() != QDataStream::Ok) {
            qDebug().noquote() << QStringLiteral("Exchange file: truncated record at byte %1, reading stopped").arg(start);
            break;
        }
        device.seek(start);
        const std::shared_ptr<Element> element = factory->createElement(probe->getType());
        // A record that gives the probe's own abstract type is refused like an unknown one.
        // Nothing here tells how long such a record is, so it cannot be skipped and the reading
        // ends.
        if (!element || probe->getType() == Element::TYPE_ABSTRACT) {
            qDebug().noquote() << QStringLiteral("Exchange file: unknown type code %1 at byte %2, reading stopped")
                                      .arg(probe->getType())
                                      .arg(start);
            break;
        }
        element->deserialize(stream);
        // A record that moved the position no further would be read again and again; the second
        // test ends the loop then.
        if (stream.status() != QDataStream::Ok || device.pos() <= start) {
            qWarning().noquote() << QStringLiteral("Exchange file: truncated or corrupt record at byte %1, reading stopped")
                                        .arg(start);
            break;
        }
        elements.append(element);
        ++read;
    }
    if (read == 0) {
        qWarning().noquote() << QStringLiteral("Import failed");
        return false;
    }
    // A difference is logged and no more; the elements read are still handed over. With 10
    // announced and 8 read the import returns true.
    if (read != announcedCount(run.output)) {
        qDebug().noquote() << QStringLiteral("We didn't deserialize all read elems");
    }
    return true;
}

// Serializes the points to a temporary file and has the converter add them to a drawing named
// after file. Null entries are skipped, and an empty list fails before anything is written. format
// affects just the log line.
bool writeHP2Teigha(const QString &file, QList<std::shared_ptr<ElementHeightPoint>> points, UNITS unit, int format)
{
    if (points.isEmpty()) {
        return false;
    }
    DataFile data(QStringLiteral("HPData"));
    {
        // The inner block closes the file before the converter is started, while data keeps it on
        // disk until the function returns.
        QFile device;
        if (!data.open(device)) {
            return false;
        }
        QDataStream stream;
        openElementDataStream(stream, &device);
        for (const auto &point : points) {
            if (point) {
                point->serialize(stream);
            }
        }
        // The stream status shows a failed write, and flush brings out what the file still
        // buffers, so a full disk is noticed before the converter is given half a file.
        if (stream.status() != QDataStream::Ok || !device.flush()) {
            qWarning().noquote() << QStringLiteral("ERROR: Unable to write temporary file ") + data.path;
            return false;
        }
    }
    if (!isDxf(format)) {
        qDebug().noquote() << kDwgAsDxf;
    }
    const QString result = changeSuffix(file, QStringLiteral("dxf"));
    const QStringList arguments =
        leadingWords() + QStringList{QStringLiteral("--addPoints"), QStringLiteral("-i"),
                                     toBase64(QFileInfo(data.path).absoluteFilePath()), QStringLiteral("-o"),
                                     toBase64(result), QStringLiteral("-u"), unit2QString(unit, 1)};
    qDebug().noquote() << QString();
    return succeeded(runTool(arguments, QStringLiteral("Start: "), result));
}

// Just builds the name. For /p/wall.x, with S as the text of sheets, DXF and not relative it gives
// /p/wall_results/wall_S_absolute.dxf; another format with relative set gives /p/wall_S.dxf.
QString layoutDrawingFile(const QString &layoutFile, quint64 sheets, EXPORTTYPES format, bool relative)
{
    const QFileInfo layout(layoutFile);
    const QString folder = layout.absolutePath();
    const QString base = layout.completeBaseName();
    const QString resultFolder = isDxf(format) ? folder + QLatin1Char('/') + base + QStringLiteral("_results") : folder;
    const QString name =
        base + QLatin1Char('_') + layerTypes2QString(sheets) + (relative ? QString() : QStringLiteral("_absolute"));
    return resultFolder + QLatin1Char('/') + name + QStringLiteral(".dxf");
}

// Covers both folders layoutDrawingFile can choose and returns the full paths of the files
// removed.
QStringList removeStaleDrawings(const QString &layoutFile)
{
    const QFileInfo layout(QFileInfo(layoutFile).absoluteFilePath());
    const QString base = layout.completeBaseName();
    if (base.isEmpty()) {
        return {};
    }
    // The drawing a temporary file belongs to is named in it; whether its
    // writer is gone is the atomic writer's to tell.
    const QRegularExpression temporary(QStringLiteral("^\\.(%1_.+\\.dxf)\\.[0-9a-f]{12}\\.tmp$")
                                           .arg(QRegularExpression::escape(base)),
                                       QRegularExpression::CaseInsensitiveOption);
    QStringList removed;
    for (const QString &folder : {layout.absolutePath(), layout.absolutePath() + QLatin1Char('/') + base +
                                                             QStringLiteral("_results")}) {
        // A set, so that several temporary files of one drawing lead to one call for it.
        QSet<QString> drawings;
        // The names start with a dot, hence QDir::Hidden. For the base wall,
        // .wall_S.dxf.0123456789ab.tmp matches and yields wall_S.dxf.
        for (const QString &entry : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            const QRegularExpressionMatch m = temporary.match(entry);
            if (m.hasMatch()) {
                drawings.insert(m.captured(1));
            }
        }
        for (const QString &drawing : qAsConst(drawings)) {
            for (const QString &name : AtomicFile::removeStaleTemporaries(folder + QLatin1Char('/') + drawing)) {
                removed << folder + QLatin1Char('/') + name;
                qDebug().noquote() << QStringLiteral("Removed the unfinished ") + folder + QLatin1Char('/') + name;
            }
        }
    }
    return removed;
}

// Has the converter turn the section's layout file into one drawing. No data file is made: the
// converter reads the layout file itself, which must be complete on disk before the call, while
// unit, projection and CAD layer come from the section in memory. control is filled after a run;
// an earlier return leaves it as it was.
bool writeKVO2TeighaDXFDWG(std::shared_ptr<ElementBaseSection> section, quint64 sheets, EXPORTTYPES format,
                           bool relative, Kvo2DwgRun *control)
{
    TicTocHelper timer(QStringLiteral("qvdefs::writeKVO2TeighaDXFDWG"));
    if (!section) {
        return false;
    }
    // A request for height sheets alone has nothing to write.
    if (!leaveOutHeightSheets(sheets, "drawing")) {
        return true;
    }
    const QFileInfo layout(section->getOutputFile());
    const QString version =
        ConfigFileHandler::getInstance()->getQString(QStringLiteral("DWGVersion"), DWGVersions.value(0));

    if (!isDxf(format)) {
        qDebug().noquote() << kDwgAsDxf;
    }
    // The name is settled first, with any "(replace)" in it, so the check below judges the path
    // that is passed to the converter.
    const QString result = resultName(layoutDrawingFile(layout.filePath(), sheets, format, relative));
    if (!exportInsideProject(layout.absoluteFilePath(), result)) {
        return false;
    }

    // An index without a name gives an empty text from value, which counts as not planarorigin.
    const bool originProjection =
        ForceProjectionNames.value(section->getForceProjection()) == QLatin1String("planarorigin");
    const QStringList arguments =
        leadingWords() + QStringList{QStringLiteral("-c"),
                                     QStringLiteral("-i"),
                                     toBase64(layout.absoluteFilePath()),
                                     QStringLiteral("-o"),
                                     toBase64(result),
                                     QStringLiteral("-u"),
                                     unit2QString(static_cast<UNITS>(section->getCadUnit()), 1),
                                     QStringLiteral("--fv"),
                                     version,
                                     QStringLiteral("-p"),
                                     bool2QString(relative),
                                     QStringLiteral("-l"),
                                     layerTypes2QString(sheets),
                                     QStringLiteral("--cvd"),
                                     originProjection ? QStringLiteral("1") : QStringLiteral("0"),
                                     QStringLiteral("--cadL"),
                                     section->getCadLayer()};
    qDebug().noquote() << QString();
    const ToolRun run =
        runTool(arguments, QStringLiteral("Start: "), result, control ? control->stop : std::function<bool()>());
    if (control) {
        control->stopped = run.stopped;
        control->abnormal = run.abnormal;
    }
    return succeeded(run);
}

bool writeQVPAnnotations2DXFDWG(const QString &project, const QString &file, int format)
{
    // A DXF name keeps its letter case ("plan.DXF" stays "plan.DXF").
    const QString target =
        file.endsWith(QLatin1String(".dxf"), Qt::CaseInsensitive) ? file : changeSuffix(file, QStringLiteral("dxf"));
    QStringList arguments = leadingWords() + QStringList{QStringLiteral("--addAnnotation"),
                                                         QStringLiteral("-i"),
                                                         toBase64(project),
                                                         QStringLiteral("-o"),
                                                         toBase64(target),
                                                         QStringLiteral("-u"),
                                                         QStringLiteral("meter")};
    // The -t option names the format asked for, though target ends in dxf either way. For a value
    // that is neither, the option is left out.
    if (format == EXPORT_DXF) {
        arguments << QStringLiteral("-t") << QStringLiteral("DXF");
    } else if (format == EXPORT_DWG) {
        arguments << QStringLiteral("-t") << QStringLiteral("DWG");
    }
    if (!isDxf(format)) {
        qDebug().noquote() << kDwgAsDxf;
    }
    qDebug().noquote() << QString();
    return succeeded(runTool(arguments, QStringLiteral("Start: "), target));
}

// Writes the group's lines and curves, with the matrix to place them, to a temporary file and has
// the converter draw them beside the group's output file. The parent section supplies the
// projection, so a group without one is refused.
bool writeVectorizerGroupDataTeigha(std::shared_ptr<ElementVectorizerGroup> group, QList<int> formats)
{
    if (!group) {
        return false;
    }
    const auto section = std::dynamic_pointer_cast<ElementBaseSection>(group->getParent());
    if (!section) {
        qWarning().noquote() << QStringLiteral("writeVectorizerGroupDataTeigha: the vector group has no section");
        return false;
    }
    DataFile data(QStringLiteral("VecData"));
    {
        QFile device;
        if (!data.open(device)) {
            return false;
        }
        const cv::Mat_<double> lives = group->getLivesProjM();
        // A matrix that is not 4x4, such as an empty one, is replaced by the identity, here and
        // for the projection, so the product below stays defined and that step changes nothing.
        const cv::Mat_<double> inverse = lives.rows == 4 && lives.cols == 4 ? getInverseMotion(lives, false)
                                                                           : cv::Mat_<double>::eye(4, 4);
        cv::Mat_<double> projection = section->getForceProjectionM(group->getForceProjection());
        if (projection.rows != 4 || projection.cols != 4) {
            projection = cv::Mat_<double>::eye(4, 4);
        }
        printMatrix(inverse, QString(), 6);
        printMatrix(projection, QString(), 6);
        // For column vectors the right factor acts first: the inverse motion, then the projection.
        const cv::Mat_<double> m = projection * inverse;

        QDataStream stream;
        openElementDataStream(stream, &device);
        stream << cv::Mat(m);
        // The file holds the matrix, then for each type a count and that many records, lines
        // before curves. Two lines and no curve give matrix, 2, line, line, 0. The count is
        // written even when it is 0, as nothing else marks where a block ends.
        for (const int type : {TYPE_VECLINE, TYPE_VECCURVE}) {
            const QList<std::shared_ptr<Element>> children = group->getChildren(type, false);
            stream << qint32(children.size());
            for (const auto &child : children) {
                child->serialize(stream);
            }
        }
        if (stream.status() != QDataStream::Ok || !device.flush()) {
            qWarning().noquote() << QStringLiteral("ERROR: Unable to write temporary file ") + data.path;
            return false;
        }
    }
    const QFileInfo output(group->getOutputFile());
    const QString result =
        resultName(output.absolutePath() + QLatin1Char('/') + output.completeBaseName() + QStringLiteral(".dxf"));
    QStringList arguments = leadingWords() + QStringList{QStringLiteral("--addLines"),
                                                         QStringLiteral("-i"),
                                                         toBase64(data.path),
                                                         QStringLiteral("-o"),
                                                         toBase64(result),
                                                         QStringLiteral("-u"),
                                                         unit2QString(static_cast<UNITS>(group->getCadUnit()), 1),
                                                         QStringLiteral("-p"),
                                                         QStringLiteral("true")};
    bool dwg = false;
    // Several formats still lead to one run and one result; each known entry adds its own -t pair,
    // and dwg keeps the log line to one.
    for (const int format : formats) {
        if (format == EXPORT_DWG) {
            arguments << QStringLiteral("-t") << QStringLiteral("DWG");
            dwg = true;
        } else if (format == EXPORT_DXF) {
            arguments << QStringLiteral("-t") << QStringLiteral("DXF");
        }
    }
    if (dwg) {
        qDebug().noquote() << kDwgAsDxf;
    }
    qDebug().noquote() << QString();
    qDebug().noquote() << QStringLiteral("Start: Kvo2Dwg.exe addLines");
    return succeeded(runTool(arguments, QStringLiteral("Start: "), result));
}

} // namespace qvdefs
