/*
 * Builds archives with createTMPZipFile from real files in temporary folders and checks the
 * results with other programs, so unzip, 7za and base64 must be on the path. Successful runs are
 * judged by the entry names and contents that unzip reports. Failing runs are judged by what stays
 * in the target folder, hidden files included. One test compares toBase64 with the output of the
 * base64 tool.
 */
#include "files/ZipArchive.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace kvt_files_ZipArchiveTest {

using namespace qvdefs;

namespace {

// Creates missing parent folders and truncates an existing file, which lets a test rewrite its
// list file. The ASSERT only leaves this helper; the calling test records the failure and runs on.
void write(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(content);
}

// Runs a tool and returns its exit code; standard output in *out.
int run(const QString &program, const QStringList &args, QString *out = nullptr)
{
    QProcess p;
    // Error output lands in *out too, so failure messages show the tool's complaint. A warning
    // would also turn up in a listing and break its comparison.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // Also false when the program could not be started, so a missing tool gives -1 just like one
    // that runs longer than 30 seconds.
    if (!p.waitForFinished(30000)) {
        p.kill();
        return -1;
    }
    if (out) {
        *out = QString::fromUtf8(p.readAll());
    }
    // A crashed process has no meaningful exit code; -1 keeps it from passing as success.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

TEST(ZipArchiveTest, EmptyListGivesFalseAndNoArchive)
{
    const QString dir = kvtest::makeTempDir("zip0");
    EXPECT_FALSE(createTMPZipFile(dir + "/a.zip", {}));
    EXPECT_FALSE(QFileInfo::exists(dir + "/a.zip"));
}

TEST(ZipArchiveTest, RoundTripWithAwkwardNames)
{
    const QString dir = kvtest::makeTempDir("zip1");
    // Names that a command line could take for switches, list files,
    // wildcards or quoting.
    const QStringList names = {"-x", "@list", "with blank.txt", "quote\"d.txt", "it's.txt", "a*b?.txt",
                               "ümlaut.txt"};
    QStringList files;
    for (const QString &n : names) {
        // The name is part of the content, so two files swapped in the archive would be noticed
        // after extraction.
        write(dir + "/" + n, n.toUtf8() + " content");
        files << dir + "/" + n;
    }
    write(dir + "/folder/inner.txt", "inner");
    files << dir + "/folder";
    // Files that must not be picked up by a wildcard or a list file.
    write(dir + "/aXbY.txt", "decoy");
    // With the decoy above, this catches names that get interpreted: "a*b?.txt" as a pattern
    // matches aXbY.txt, and "@list" as a list file would read this one.
    write(dir + "/list", "decoy");

    const QString zip = dir + "/out dir/archive with blank.zip";
    QDir().mkpath(dir + "/out dir");
    ASSERT_TRUE(createTMPZipFile(zip, files));
    EXPECT_GT(QFileInfo(zip).size(), 0);
    // No temporary archive is left beside it.
    EXPECT_EQ(QDir(dir + "/out dir").entryList(QDir::Files | QDir::Hidden), QStringList{"archive with blank.zip"});

    QString listing;
    ASSERT_EQ(run("unzip", {"-Z1", zip}, &listing), 0) << listing.toStdString();
    QStringList entries = listing.split('\n', Qt::SkipEmptyParts);
    // Both sides are sorted because the order of entries in the archive doesn't matter here.
    entries.sort();
    QStringList expected = names;
    // A folder passed as input brings an entry of its own plus its contents. All names are stored
    // relative to the parent of the input, though the inputs were full paths.
    expected << "folder/" << "folder/inner.txt";
    expected.sort();
    EXPECT_EQ(entries, expected) << listing.toStdString();

    QString test;
    EXPECT_EQ(run("7za", {"t", zip}, &test), 0) << test.toStdString();

    // Contents survive: extract and compare.
    const QString outDir = kvtest::makeTempDir("unz");
    QString log;
    ASSERT_EQ(run("unzip", {"-q", zip, "-d", outDir}, &log), 0) << log.toStdString();
    for (const QString &n : names) {
        QFile f(outDir + "/" + n);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << n.toStdString();
        EXPECT_EQ(f.readAll(), n.toUtf8() + " content");
    }
}

TEST(ZipArchiveTest, ReplacesExistingArchive)
{
    const QString dir = kvtest::makeTempDir("zip2");
    write(dir + "/one.txt", "1");
    write(dir + "/two.txt", "2");
    const QString zip = dir + "/a.zip";
    ASSERT_TRUE(createTMPZipFile(zip, {dir + "/one.txt"}));
    ASSERT_TRUE(createTMPZipFile(zip, {dir + "/two.txt"}));
    QString listing;
    ASSERT_EQ(run("unzip", {"-Z1", zip}, &listing), 0);
    // Adding to the archive instead of replacing it would list one.txt as well.
    EXPECT_EQ(listing.trimmed(), "two.txt");
}

TEST(ZipArchiveTest, MissingInputFailsWithoutArchive)
{
    const QString dir = kvtest::makeTempDir("zip3");
    const QString zip = dir + "/a.zip";
    EXPECT_FALSE(createTMPZipFile(zip, {dir + "/does-not-exist.txt"}));
    EXPECT_FALSE(QFileInfo::exists(zip));
    // Hidden files are included so that a leftover temporary archive with a dot name would be
    // found.
    EXPECT_TRUE(QDir(dir).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(ZipArchiveTest, Base64MatchesCoreutils)
{
    const QStringList samples = {"abc", "ab", "a", "", "/home/user/Scans/Nord Halle/projekt.qvp",
                                 "ümlaut €", "query=a&b=c?d"};
    for (const QString &s : samples) {
        QProcess p;
        // -w0 turns line wrapping off, as the longer samples must come back as one line.
        p.start("base64", {"-w0"});
        ASSERT_TRUE(p.waitForStarted());
        p.write(s.toUtf8());
        // The tool reads until end of input and would not finish while the channel is open.
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished());
        QString expected = QString::fromLatin1(p.readAllStandardOutput());
        // toBase64 leaves out the padding: the tool turns "ab" into "YWI=", which is cut to "YWI",
        // and "a" into "YQ==", which loses two characters.
        while (expected.endsWith('=')) {
            expected.chop(1);
        }
        EXPECT_EQ(toBase64(s), expected) << s.toStdString();
    }
    EXPECT_EQ(toBase64("abc"), "YWJj");
    EXPECT_EQ(toBase64("ab"), "YWI");
}

TEST(ZipArchiveTest, FailedRunKeepsTheOldArchive)
{
    const QString dir = kvtest::makeTempDir("zip4");
    write(dir + "/one.txt", "1");
    const QString zip = dir + "/a.zip";
    ASSERT_TRUE(createTMPZipFile(zip, {dir + "/one.txt"}));
    QFile old(zip);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    const QByteArray before = old.readAll();
    // Closed so that the later open reads whatever file then stands under that name.
    old.close();
    EXPECT_FALSE(createTMPZipFile(zip, {dir + "/does-not-exist.txt"}));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), before);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.zip", "one.txt"}));
}
TEST(ZipArchiveTest, ListFileEntriesResolveInTheWorkingFolder)
{
    const QString dir = QDir(kvtest::makeTempDir("zip5")).absolutePath();
    write(dir + "/Site.kml", "k");
    write(dir + "/Site_results/t0.png", "p");
    write(dir + "/Site_results/t1.png", "p");
    write(dir + "/Site_results/t.dxf", "not listed");
    write(dir + "/Site_results/sub/deep.png", "not in the folder itself");
    const QString list = dir + "/list.txt";
    // The first line is a full path, the second a pattern that takes t0.png and t1.png but doesn't
    // descend into sub. The third matches nothing, which is no error, unlike a plain name that
    // doesn't exist.
    write(list, (dir + "/Site.kml\nSite_results/*.png\nSite_results/*.tif\n").toUtf8());

    const QString zip = dir + "/out/Site.kmz";
    QDir().mkpath(dir + "/out");
    // The last argument is the folder against which relative lines resolve. Entries keep their
    // path below it, as in "Site_results/t0.png".
    ASSERT_TRUE(createTMPZipFile(zip, {"@" + list}, ZipTimeoutMs, dir));
    QString listing;
    ASSERT_EQ(run("unzip", {"-Z1", zip}, &listing), 0) << listing.toStdString();
    QStringList entries = listing.split('\n', Qt::SkipEmptyParts);
    entries.sort();
    EXPECT_EQ(entries, (QStringList{"Site.kml", "Site_results/t0.png", "Site_results/t1.png"}));

    // A listed file that is missing fails, and list files do not mix with
    // plain entries.
    write(list, (dir + "/Gone.kml\n").toUtf8());
    EXPECT_FALSE(createTMPZipFile(dir + "/out/gone.kmz", {"@" + list}, ZipTimeoutMs, dir));
    EXPECT_FALSE(createTMPZipFile(dir + "/out/mixed.kmz", {"@" + list, dir + "/Site.kml"}, ZipTimeoutMs, dir));
    // The two failed calls must leave neither an archive nor a temporary file beside the first
    // one.
    EXPECT_EQ(QDir(dir + "/out").entryList(QDir::Files | QDir::Hidden), QStringList{"Site.kmz"});
}

} // namespace kvt_files_ZipArchiveTest
