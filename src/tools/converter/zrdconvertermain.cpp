// ZrdConverter: converts scan files into scan containers and a scan index,
// either as an import job (started by the program) or by hand; makes whole
// projects from scan files; renders the layouts of the program's jobs.

#include "ConversionJob.h"
#include "ConverterCommandLine.h"
#include "DirectForm.h"
#include "IndexRunRecord.h"
#include "ProjectFolders.h"
#include "ProjectMaker.h"
#include "RunLock.h"
#include "ScanConverter.h"
#include "source/ScanSourceProperties.h"

#include "crypto/PasswordCipher.h"
#include "elements/ElementBaseSection.h"
#include "index/ZRDx.h"
#include "layout/LayoutFileWriter.h"
#include "layout/LayoutJobFile.h"
#include "layout/LayoutRenderer.h"
#include "platform/StopSignals.h"
#include "util/ToolMessages.h"

#include <opencv2/imgcodecs.hpp>

#include <QCoreApplication>
#include <QDebug>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <alloca.h>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <functional>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

int runJob(const ConverterCommandLine &cl)
{
    ConversionJob job;
    const ConversionJob::Load load = job.load(cl.jobPath);
    if (load == ConversionJob::Unreadable) {
        return 1;
    }
    const QString indexPath = QFileInfo(cl.indexPath).absoluteFilePath();
    // One run of the index at a time; what a run of it that is gone left is
    // taken back first, or found complete.
    IndexRunRecord record(indexPath);
    ScanConverter::Result result;
    QString recordError;
    const auto guard = [&record, &recordError](ScanConverter &converter) {
        converter.setBeforeWrite([&record, &recordError](const QString &path) { return record.enterWrite(path, &recordError); });
        converter.setBeforePlace([&record, &recordError](const QString &partial, const QString &container) {
            return record.enterContainer(partial, container, &recordError);
        });
    };
    if (load == ConversionJob::Loaded) {
        switch (record.begin(&recordError)) {
        case IndexRunRecord::Fresh:
            break;
        case IndexRunRecord::Completed:
            return job.writeExitStatus(ConversionJob::StatusSuccess) ? 0 : 1;
        case IndexRunRecord::Busy:
            // The job is the other run's to end.
            qWarning().noquote() << QStringLiteral("ZrdConverter: %1").arg(recordError);
            return 1;
        case IndexRunRecord::Refused:
            result.error = recordError;
            break;
        }
    }
    if (load == ConversionJob::Loaded && !result.error.isEmpty()) {
        // No conversion without the record.
    } else if (load == ConversionJob::Loaded && job.outputFiles().isEmpty()) {
        ScanConverter converter;
        guard(converter);
        if (converter.open(job.inputFiles(), job.properties())) {
            result = converter.convert(job.positions(), indexPath);
        } else {
            result.error = converter.openError();
        }
    } else if (load == ConversionJob::Loaded) {
        QList<ScanConverter::Item> items;
        for (int i = 0; i < job.outputFiles().size(); ++i) {
            items << ScanConverter::Item{job.inputOf(i), job.positions().at(i), job.outputFiles().at(i)};
        }
        ScanConverter converter;
        guard(converter);
        if (converter.open({items.first().input}, job.properties())) {
            result = converter.convert(items, indexPath);
        } else {
            result.error = converter.openError();
        }
    }
    if (result.error.isEmpty() && !result.ok) {
        result.error = recordError;
    }
    if (!result.error.isEmpty()) {
        qWarning().noquote() << QStringLiteral("ZrdConverter: %1").arg(result.error);
    }
    const bool ok = result.ok;
    const bool written = job.writeExitStatus(ok ? ConversionJob::StatusSuccess : ConversionJob::StatusFailure);
    // The index is placed: its containers are the job's result, whatever
    // became of its status.
    if (ok) {
        record.keep();
    }
    return ok && written ? 0 : 1;
}

void printLine(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// The scan source properties of the direct and project forms: with a
// password file, the containers are enciphered with its first line. Null
// (reported) when the file cannot be used.
std::shared_ptr<ScanSourceProperties> directProperties(const ConverterCommandLine &cl, QString &password)
{
    auto properties = std::make_shared<ScanSourceProperties>();
    if (cl.passwordFile.isEmpty()) {
        return properties;
    }
    QFile file(cl.passwordFile);
    const bool folder = QFileInfo(cl.passwordFile).isDir();
    if (folder || !file.open(QIODevice::ReadOnly)) {
        const QString why = folder ? QStringLiteral("it is a folder") : file.errorString();
        std::fprintf(stderr, "ZrdConverter: can not read the password file %s: %s\n",
                     QDir::toNativeSeparators(cl.passwordFile).toUtf8().constData(), why.toUtf8().constData());
        return nullptr;
    }
    QByteArray line = file.readLine(4096);
    while (line.endsWith('\n') || line.endsWith('\r')) {
        line.chop(1);
    }
    if (line.isEmpty()) {
        std::fprintf(stderr, "ZrdConverter: the password file holds no password\n");
        return nullptr;
    }
    password = QString::fromUtf8(line);
    properties->insert(QStringLiteral("ssp_zrdcrypto"), QStringLiteral("AES-256"));
    properties->insert(QStringLiteral("ssp_zrdEncrPWD"), password);
    line.fill('\0');
    return properties;
}

int runProject(const ConverterCommandLine &cl)
{
    QString password;
    const auto properties = directProperties(cl, password);
    if (!properties) {
        return 1;
    }
    ProjectMaker maker(printLine);
    // Ctrl-C or SIGTERM stops the run, which then removes what it made.
    bool ok = false;
    {
        StopSignals stopSignals([&maker] {
            std::fprintf(stderr, "ZrdConverter: stopping; removing what the run has made\n");
            maker.stop();
        });
        ok = maker.make(cl.projectPath, cl.scanFiles, properties, password);
    }
    password.fill(QChar(0));
    if (!ok) {
        std::fprintf(stderr, "ZrdConverter: %s\n", maker.error().toUtf8().constData());
        return 1;
    }
    const bool viewsMissing = !maker.viewsMissing().isEmpty();
    if (viewsMissing) {
        std::fprintf(stderr, "ZrdConverter: %s; the project is kept without them, and Kelvane makes them when it "
                             "opens the project\n",
                     maker.viewsMissing().toUtf8().constData());
    }
    // The run's record goes last: a kill before finds the project complete.
    maker.finishRun();
    return viewsMissing ? 2 : 0;
}

// A render waits this long at most for another render of the same layout
// file to end.
constexpr qint64 kLongestLayoutWaitMs = qint64(2) * 60 * 60 * 1000;

// Whether the layout file of the job and every folder the render writes
// into or clears (those beside it and the sheet folders in them) lie inside
// the project the job names (its folder, with symbolic links resolved); why
// says what is wrong otherwise.
bool layoutInsideProject(const LayoutJobFile &job, QString *why)
{
    if (job.project.isEmpty()) {
        *why = QStringLiteral("the job names no project for the layout file %1")
                   .arg(QDir::toNativeSeparators(job.output));
        return false;
    }
    return LayoutFileWriter::foldersInside(job.output, job.project, why);
}

// Opens the folder of the job's layout file and those a render writes into
// beside it (its information and results folders, and the sheet folders
// that are there): each made now or, one that was there, the user's and
// one no other account can change, or the user's team work (held closed to
// its group while the render writes). The render then reaches them only
// through what was opened: a folder of another account's, or a link put in
// place of one, never receives the user's files. False with why.
bool holdLayoutFolders(const QString &output, ProjectFolders *folders, QString *why)
{
    folders->setOutcome(QStringLiteral("the layout file was not written"), QString());
    const QFileInfo kvo(QDir::cleanPath(QFileInfo(output).absoluteFilePath()));
    const QString viewFolder = kvo.absolutePath();
    // The writer makes the folders above the view's where they are missing.
    QDir().mkpath(QFileInfo(viewFolder).absolutePath());
    if (!folders->openProjectFolder(QFileInfo(viewFolder).absolutePath(), why)) {
        *why = QStringLiteral("%1; the layout file was not written").arg(*why);
        return false;
    }
    const int view = folders->hold(-1, QFileInfo(viewFolder).fileName(), false, why);
    if (view < 0) {
        return false;
    }
    int results = -1;
    for (const QString &path : LayoutFileWriter::renderFolders(kvo.absoluteFilePath())) {
        const QString name = QFileInfo(path).fileName();
        const bool beside = QFileInfo(path).absolutePath() == viewFolder;
        struct stat there {};
        // The sheet folders are the writer's to make, for the kinds it
        // renders.
        if (!beside && (results < 0 || ::fstatat(folders->folder(results).fd, QFile::encodeName(name).constData(),
                                                  &there, AT_SYMLINK_NOFOLLOW) != 0)) {
            continue;
        }
        const int held = folders->hold(beside ? view : results, name, false, why);
        if (held < 0) {
            folders->removeEmptyMade();
            return false;
        }
        if (beside && path.endsWith(QLatin1String("_results"))) {
            results = held;
        }
    }
    return true;
}

// One layout of the program's job list: progress lines "Progress <percent>
// <message>" on the standard output, the reason of a failure on the
// standard error.
int runLayout(const ConverterCommandLine &cl)
{
    LayoutJobFile job;
    QString error;
    if (!job.read(cl.layoutJobPath, &error)) {
        std::fprintf(stderr, "ZrdConverter: %s\n", error.toUtf8().constData());
        return 1;
    }
    if (!layoutInsideProject(job, &error)) {
        job.password.fill(QChar(0));
        std::fprintf(stderr, "ZrdConverter: %s\n", error.toUtf8().constData());
        return 1;
    }
    auto index = std::make_shared<zrd::ZRDx>();
    if (!index->readZRDxXMLFile(job.scanIndex)) {
        std::fprintf(stderr, "ZrdConverter: can not read the scan index %s\n",
                     QDir::toNativeSeparators(job.scanIndex).toUtf8().constData());
        return 1;
    }
    // A scan whose container is gone would leave its part of the layout
    // empty without a word. (A scan the index no longer lists at all was
    // taken out of the project: the others are rendered.)
    const QList<qint64> ids = index->getScanIDs();
    const QString missing = QDir::toNativeSeparators(index->getFilesMissingAtRead().join(QStringLiteral(", ")));
    const QString missingText = missing.isEmpty() ? QString() : QStringLiteral("; missing containers: %1").arg(missing);
    for (qint64 id : job.element->getUsedScans()) {
        if (!ids.contains(id) && !missing.isEmpty()) {
            std::fprintf(stderr, "ZrdConverter: scan %lld of the layout is not in the scan index %s%s\n",
                         static_cast<long long>(id), QDir::toNativeSeparators(job.scanIndex).toUtf8().constData(),
                         missingText.toUtf8().constData());
            return 1;
        }
    }
    if (ids.isEmpty()) {
        std::fprintf(stderr, "ZrdConverter: the scan index %s lists no scan%s\n",
                     QDir::toNativeSeparators(job.scanIndex).toUtf8().constData(), missingText.toUtf8().constData());
        return 1;
    }
    // An enciphered scan read with a password that is not its own decodes
    // to nothing: the layout would miss it without a word.
    const QList<qint64> rendered = job.element->getUsedScans().isEmpty() ? ids : job.element->getUsedScans();
    std::string passwordHash;
    for (qint64 id : rendered) {
        const QString hash = index->getCryptoHash(id);
        if (hash.isEmpty() || (index->getStatus(id) & (zrd::ZRDxBase::STATUS_DISABLED | zrd::ZRDxBase::STATUS_VIRTUAL))) {
            continue;
        }
        if (passwordHash.empty()) {
            passwordHash = cv::buildPasswordHash(job.password.toUtf8().toStdString());
        }
        if (job.password.isEmpty() || hash.compare(QString::fromStdString(passwordHash), Qt::CaseInsensitive) != 0) {
            std::fprintf(stderr, "ZrdConverter: %s %lld (%s) of the scan index %s\n",
                         job.password.isEmpty() ? "the job file gives no password for the enciphered scan"
                                                : "the job file's password does not open the enciphered scan",
                         static_cast<long long>(id), index->getScanName(id).toUtf8().constData(),
                         QDir::toNativeSeparators(job.scanIndex).toUtf8().constData());
            job.password.fill(QChar(0));
            return 1;
        }
    }
    ProjectFolders folders;
    if (!holdLayoutFolders(job.output, &folders, &error)) {
        job.password.fill(QChar(0));
        std::fprintf(stderr, "ZrdConverter: %s\n", error.toUtf8().constData());
        return 1;
    }
    // A render that ends without its layout file leaves none of the folders
    // made for it (once its lock, which lies in one, is gone).
    struct TakeBackFolders {
        ProjectFolders &folders;
        bool keep = false;
        ~TakeBackFolders()
        {
            if (!keep) {
                folders.removeEmptyMade();
            }
        }
    } takeBack{folders};
    // Written through the held folder; the layout file names its files as
    // they lie.
    const QString written = folders.through(QDir::cleanPath(QFileInfo(job.output).absoluteFilePath()));
    job.element->setOutputFile(written);
    LayoutRenderer renderer(index, job.password);
    job.password.fill(QChar(0));
    renderer.setProjectFile(job.project);
    // Ctrl-C or SIGTERM (the program's Stop) stops the render, also while it
    // writes its tiles: it removes them, and the earlier layout file stays.
    StopSignals stopSignals([] { std::fprintf(stderr, "ZrdConverter: stopping\n"); });
    renderer.setStop(&stopSignals.flag());
    // Two renders of one layout file at once would mix their tiles: a
    // second one waits until the first has written its files (the lock goes
    // with the process that holds it), but not without end.
    RunLock outputLock(job.output);
    const auto refused = [&outputLock] {
        std::fprintf(stderr, "ZrdConverter: %s; the layout file was not written\n",
                     outputLock.error().toUtf8().constData());
        return 1;
    };
    if (!outputLock.tryLock()) {
        if (!outputLock.error().isEmpty()) {
            return refused();
        }
        const QString holder = outputLock.holderText();
        printLine(QStringLiteral("Progress 0 Waiting for another render (%1) of %2")
                      .arg(holder, QDir::toNativeSeparators(job.output)));
        const QDeadlineTimer deadline(kLongestLayoutWaitMs);
        while (!outputLock.tryLock(100)) {
            if (!outputLock.error().isEmpty()) {
                return refused();
            }
            if (stopSignals.flag()) {
                std::fprintf(stderr, "ZrdConverter: stopped; the layout file was not written\n");
                return 1;
            }
            if (deadline.hasExpired()) {
                std::fprintf(stderr,
                             "ZrdConverter: another render (%s) of %s has not ended within %lld minutes; "
                             "the layout file was not written\n",
                             holder.toUtf8().constData(), QDir::toNativeSeparators(job.output).toUtf8().constData(),
                             static_cast<long long>(kLongestLayoutWaitMs / 60000));
                return 1;
            }
        }
    }
    int last = -1;
    renderer.setProgress([&last](const QString &message, qint64 done, qint64 total) {
        const int percent = total > 0 ? int(100 * done / total) : 100;
        if (percent != last) {
            last = percent;
            printLine(QStringLiteral("Progress %1 %2").arg(percent).arg(message));
        }
    });
    const LayoutRenderer::Result result = renderer.render({{job.element, written}});
    if (result.stopped) {
        std::fprintf(stderr, "ZrdConverter: stopped; the layout file was not written\n");
        return 1;
    }
    if (!result.ok) {
        std::fprintf(stderr, "ZrdConverter: %s\n", folders.named(result.error).toUtf8().constData());
        return 1;
    }
    takeBack.keep = true;
    printLine(QStringLiteral("Layout: %1").arg(job.output));
    return 0;
}

int runDirect(const ConverterCommandLine &cl)
{
    QString password;
    const auto properties = directProperties(cl, password);
    password.fill(QChar(0));
    if (!properties) {
        return 1;
    }
    const QFileInfo index(cl.indexPath);
    // With the record of an unfinished run beside it, the index may be that
    // run's: the conversion tells.
    if (index.exists() && index.size() > 0 && !QFileInfo::exists(IndexRunRecord::pathFor(index.absoluteFilePath()))) {
        std::fprintf(stderr, "ZrdConverter: %s exists; name a new scan index\n",
                     QDir::toNativeSeparators(index.absoluteFilePath()).toUtf8().constData());
        return 1;
    }
    QStringList inputs;
    for (const QString &file : cl.scanFiles) {
        inputs << QFileInfo(file).absoluteFilePath();
    }
    // Ctrl-C or SIGTERM stops the conversion, which then removes the
    // containers it wrote and writes no index.
    StopSignals stopSignals([] { std::fprintf(stderr, "ZrdConverter: stopping\n"); });
    QStringList notes;
    const directform::Outcome outcome =
        directform::convert(inputs, properties, index.absoluteFilePath(), &stopSignals.flag(), printLine, &notes);
    switch (outcome) {
    case directform::Outcome::Completed:
        std::printf("Scan index: %s (completed by the run before)\n", index.absoluteFilePath().toUtf8().constData());
        return 0;
    case directform::Outcome::NotOpened:
    case directform::Outcome::Refused:
        return 1;
    case directform::Outcome::NoFolder:
        std::fprintf(stderr, "ZrdConverter: can not create the folder of %s\n",
                     QDir::toNativeSeparators(index.absoluteFilePath()).toUtf8().constData());
        return 1;
    case directform::Outcome::Failed:
        if (stopSignals.flag()) {
            std::fprintf(stderr, "ZrdConverter: stopped; no container of the run and no scan index are left\n");
        }
        return 1;
    case directform::Outcome::Converted:
        break;
    }
    for (const QString &line : qAsConst(notes)) {
        std::printf("%s\n", line.toUtf8().constData());
    }
    std::printf("Scan index: %s\n", index.absoluteFilePath().toUtf8().constData());
    return 0;
}

// How much of the main thread's stack is taken at the start.
constexpr std::size_t kMainStackReserve = std::size_t(1) << 20;

// The main thread's stack grows page by page as calls go deeper, and under
// an address space limit (prlimit --as) only while the limit leaves room:
// a deeper call on this thread once the run's memory has taken the rest
// (the last message of a run out of memory) would end the program with
// SIGSEGV and no word. The pages are touched here, while there is room;
// the system keeps a stack that has grown. Skipped where the stack limit
// or the room left is too small for it.
__attribute__((noinline)) void reserveMainStack()
{
    rlimit stack{};
    if (getrlimit(RLIMIT_STACK, &stack) != 0 ||
        (stack.rlim_cur != RLIM_INFINITY && stack.rlim_cur < 4 * kMainStackReserve)) {
        return;
    }
    rlimit space{};
    if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) {
        QFile status(QStringLiteral("/proc/self/status"));
        qint64 used = -1;
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("VmSize:")) {
                    used = line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
                }
            }
        }
        if (used < 0 || rlim_t(used) + 8 * kMainStackReserve > space.rlim_cur) {
            return;
        }
    }
    volatile char *pages = static_cast<volatile char *>(alloca(kMainStackReserve));
    for (std::size_t i = 0; i < kMainStackReserve; i += 4096) {
        pages[i] = 0;
    }
    pages[kMainStackReserve - 1] = 0;
}

// Inside a catch handler: what ends the run, for its last message; "out
// of memory" or "cannot start a thread" when the computer's resources are
// the cause.
QByteArray failureText()
{
    const QString shortage = ScanConverter::resourceShortage();
    if (!shortage.isEmpty()) {
        return shortage.toUtf8();
    }
    try {
        throw;
    } catch (const std::exception &e) {
        return QByteArray(e.what());
    } catch (...) {
        return QByteArrayLiteral("an unknown failure");
    }
}

} // namespace

int main(int argc, char *argv[])
{
    reserveMainStack();
    // Nothing a run makes is left for every account to write, whatever the
    // mask the converter was started with.
    ::umask(::umask(S_IRWXG | S_IRWXO) | S_IWOTH);
    // The project, layout and direct forms take Ctrl-C, SIGTERM and SIGHUP
    // as a stop request on a thread of their own; every thread started from
    // here on must leave the signals to it.
    StopSignals::block();
    QCoreApplication app(argc, argv);
    toolmessages::install();
    // OpenCV registers its image coders at its first image call, among them
    // one of a library that ends the process when it cannot allocate. Done
    // here while memory is there, not first on a decoding thread of a run
    // that memory has run short for (the scan readers fall back on OpenCV's
    // decoding when their own fails).
    try {
        std::vector<uchar> png;
        cv::imencode(".png", cv::Mat(1, 1, CV_8U, cv::Scalar(0)), png);
    } catch (...) {
    }
    const ConverterCommandLine cl = ConverterCommandLine::parse(QCoreApplication::arguments().mid(1));
    toolmessages::setDebugOutput(cl.debug);
    if (cl.form != ConverterCommandLine::Project && cl.form != ConverterCommandLine::Layout &&
        cl.form != ConverterCommandLine::Direct) {
        StopSignals::unblock();
    }
    // Out of memory, or a thread the system refuses, ends every form with a
    // message naming it and a failure status; each form has taken back what
    // it made by then (the exception unwinds through the forms' guards only
    // because it is caught here).
    try {
        switch (cl.form) {
        case ConverterCommandLine::Help:
            std::printf("%s", ConverterCommandLine::usage().toUtf8().constData());
            return 0;
        case ConverterCommandLine::Job:
            return runJob(cl);
        case ConverterCommandLine::Direct:
            return runDirect(cl);
        case ConverterCommandLine::Project:
            return runProject(cl);
        case ConverterCommandLine::Layout:
            // Reading the scan index and the job takes memory too.
            try {
                return runLayout(cl);
            } catch (...) {
                std::fprintf(stderr, "ZrdConverter: %s; the layout file was not written\n", failureText().constData());
                return 1;
            }
        case ConverterCommandLine::Invalid:
            break;
        }
    } catch (...) {
        std::fprintf(stderr, "ZrdConverter: %s; the run ended without a result\n", failureText().constData());
        return 1;
    }
    std::fprintf(stderr, "ZrdConverter: %s\n%s", cl.error.toUtf8().constData(),
                 ConverterCommandLine::usage().toUtf8().constData());
    return 1;
}
