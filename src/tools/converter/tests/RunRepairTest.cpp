#include "ConverterRun.h"

#include "FileFaults.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <algorithm>
#include <csignal>

namespace kvt_RunRepairTest {

namespace {

using convertertest::writeBytes;

const QString kProgram = QStringLiteral(KV_ZRDCONVERTER_BIN);
const QString kKillLibrary = QStringLiteral(KV_KILL_AT_STEP_LIB);

// A run of the converter, killed (SIGKILL) just before the call numbered
// killAt that makes a file final (0: not killed; see KillAtFileStep.c).
// Without a kill the number of those calls goes to steps.
struct KilledRun {
    int exitCode = -1; // -1: ended by a signal
    int signal = 0;
    QByteArray err;
};

KilledRun runCounted(const QStringList &args, long killAt, const QString &steps = QString())
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), kKillLibrary);
    // A sanitized program takes a preloaded library before its runtime.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    if (killAt > 0) {
        env.insert(QStringLiteral("KV_KILL_AT_STEP"), QString::number(killAt));
    }
    if (!steps.isEmpty()) {
        env.insert(QStringLiteral("KV_FILE_STEPS_OUT"), steps);
    }
    p.setProcessEnvironment(env);
    p.start(kProgram, args);
    KilledRun run;
    if (!p.waitForFinished(120000)) {
        ADD_FAILURE() << "the converter did not end";
        p.kill();
        p.waitForFinished();
        return run;
    }
    run.err = p.readAllStandardError();
    if (p.exitStatus() == QProcess::NormalExit) {
        run.exitCode = p.exitCode();
    } else {
        run.signal = p.exitCode();
    }
    return run;
}

// The first run of the converter whose settings file (config.xml in the
// data folder) is missing stores the default settings, three file steps more
// than any later run makes. A run that reads the settings and fails at once
// (its scan file is missing) goes first, so that each run counted or killed
// below makes the same steps.
void storeSettings(const QString &folder)
{
    const convertertest::ConverterRun first = convertertest::runConverter(
        {folder + QStringLiteral("/missing.ptx"), QStringLiteral("-o"), folder + QStringLiteral("/none/x.zrdx")});
    ASSERT_EQ(first.exitCode, 1) << first.err.toStdString();
    ASSERT_FALSE(QFileInfo::exists(folder + QStringLiteral("/none")));
}

// Every entry below dir with its content's digest, uuids (which every run
// makes anew) and the project's folder replaced: two runs of one scan list
// the same when they made the same files byte for byte.
QStringList contentListing(const QString &dir)
{
    static const QRegularExpression uuid(
        QStringLiteral("\\{?[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}?"));
    QStringList out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QString line = QDir(dir).relativeFilePath(path);
        line.replace(uuid, QStringLiteral("{uuid}"));
        const QFileInfo info(path);
        if (info.isFile() && !info.isSymLink()) {
            QByteArray bytes = kvtest::readAll(path);
            const bool text = path.endsWith(QLatin1String(".qvp")) || path.endsWith(QLatin1String(".kvo")) ||
                              path.endsWith(QLatin1String(".xml")) || path.endsWith(QLatin1String(".zrdx")) ||
                              path.endsWith(QLatin1String(".bak"));
            if (text) {
                // The files name the project's folder, which differs.
                bytes = QString::fromUtf8(bytes)
                            .replace(uuid, QStringLiteral("{uuid}"))
                            .replace(QDir::cleanPath(dir), QStringLiteral("{project}"))
                            .toUtf8();
            }
            line += QLatin1Char(' ') + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16));
        }
        out << line;
    }
    out.sort();
    return out;
}

// What one listing has that the other has not, for the failure message.
std::string difference(const QStringList &made, const QStringList &expected)
{
    QStringList extra, missing;
    for (const QString &line : made) {
        if (!expected.contains(line)) {
            extra << line;
        }
    }
    for (const QString &line : expected) {
        if (!made.contains(line)) {
            missing << line;
        }
    }
    return ("left or differing: " + extra.join(", ") + "; missing: " + missing.join(", ")).toStdString();
}

} // namespace

// A project run killed just before each of a spread of the calls that make
// a file final (a container's, the scan index's, a level-of-detail block's,
// a tile's, the project file's rename or sync), and then the same command
// again: the second run ends 0, and the project is exactly the one a run
// that was never killed makes, with nothing of the killed run left.
TEST(RunRepairTest, AKilledProjectRunIsRepairedByTheSameCommand)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("repair"));
    const QString scans = folder + QStringLiteral("/scans.ptx");
    writeBytes(scans, convertertest::spherePtx(2, 36, 18));
    storeSettings(folder);
    const QString stepsFile = folder + QStringLiteral("/steps");
    const KilledRun clean = runCounted({QStringLiteral("--project"), folder + QStringLiteral("/clean/Site.qvp"), scans}, 0, stepsFile);
    ASSERT_EQ(clean.exitCode, 0) << clean.err.toStdString();
    const long steps = kvtest::readAll(stepsFile).trimmed().toLong();
    ASSERT_GT(steps, 10);
    const QStringList expected = contentListing(folder + QStringLiteral("/clean"));

    // The first and last few calls, and ones spread between.
    std::vector<long> points{1, 2, 3, steps - 2, steps - 1, steps};
    for (int k = 1; k <= 8; ++k) {
        points.push_back(3 + k * (steps - 6) / 9);
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    for (const long at : points) {
        SCOPED_TRACE(at);
        const QString site = folder + QStringLiteral("/at%1").arg(at);
        const QString project = site + QStringLiteral("/Site.qvp");
        const KilledRun cut = runCounted({QStringLiteral("--project"), project, scans}, at);
        // Every run of the command makes the same steps: each point is met.
        EXPECT_EQ(cut.signal, SIGKILL) << cut.exitCode << cut.err.toStdString();
        const convertertest::ConverterRun again = convertertest::runConverter({QStringLiteral("--project"), project, scans});
        EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
        const QStringList made = contentListing(site);
        EXPECT_TRUE(made == expected) << difference(made, expected);
        QDir(site).removeRecursively();
    }
}

} // namespace kvt_RunRepairTest
