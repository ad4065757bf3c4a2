/*
 * Sends awkward input through the index reader and writer: stored files that may be malformed, and
 * a small index in another text encoding. Each stored file is read, changed a little, saved and
 * read again in a folder of its own, so one file cannot affect the next. Being refused at the
 * first read is a pass; once accepted, a file must survive the whole round.
 */
#include "index/ZRDx.h"

#include "TestEnv.h"
#include "index/ZRDxTestUtil.h"

#include <QDir>
#include <gtest/gtest.h>

namespace kvt_index_ZRDxFuzzRegressionTest {

using namespace zrdxtest;

// Inputs that once broke the index reader (kept from fuzzing): each must be
// refused, or read, saved as a well-formed file and read again.
TEST(ZRDxFuzzRegressionTest, SavedIndexesReadBack)
{
    const QDir inputs(QStringLiteral(KV_TEST_DATA_DIR "/index/data/fuzz"));
    const QStringList names = inputs.entryList({"*.zrdx"}, QDir::Files, QDir::Name);
    // Without this, a wrong data folder would give the loop nothing to do and the test would still
    // pass.
    ASSERT_FALSE(names.isEmpty()) << inputs.path().toStdString();
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString dir = kvtest::makeTempDir();
        ASSERT_TRUE(QFile::copy(inputs.filePath(name), dir + "/s.zrdx"));
        // A read drops scans whose container is missing, so these have to exist before it.
        touch(dir + "/a.zrd");
        touch(dir + "/b.zrd");
        QDir().mkpath(dir + "/out");
        zrd::ZRDx zrdx;
        if (!zrdx.readZRDxXMLFile(dir + "/s.zrdx")) {
            continue;
        }
        const QList<qint64> ids = zrdx.getScanIDs();
        // first() needs a non-empty list, and an index without scans is valid input here.
        if (!ids.isEmpty()) {
            zrdx.setScanName(ids.first(), name);
        }
        ASSERT_TRUE(saveAndLint(zrdx, dir + "/out/o.zrdx"));
        zrd::ZRDx again;
        EXPECT_TRUE(again.readZRDxXMLFile(dir + "/out/o.zrdx"));
    }
}

TEST(ZRDxFuzzRegressionTest, DeclaredEncodingIsReadAndUtf8IsWritten)
{
    const QString dir = kvtest::makeTempDir();
    touch(dir + "/a.zrd");
    writeText(dir + "/s.zrdx", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<ZRDX version=\"1.0\"><Scans>"
                               "<Scan id=\"1\"><FilePath>a.zrd</FilePath><Name>G\xe4rten</Name></Scan>"
                               "</Scans></ZRDX>\n");
    zrd::ZRDx zrdx(dir + "/s.zrdx");
    ASSERT_EQ(zrdx.getScanIDs(), QList<qint64>({1}));
    // The input holds the letter as the single byte e4; in UTF-8 it is c3 a4.
    EXPECT_EQ(zrdx.getScanName(1), QString::fromUtf8("G\xc3\xa4rten"));
    ASSERT_TRUE(saveAndLint(zrdx));
    const QByteArray saved = readText(dir + "/s.zrdx");
    EXPECT_TRUE(saved.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n")) << saved.constData();
    EXPECT_TRUE(saved.contains("G\xc3\xa4rten"));
    // A file without document type is written back without one.
    EXPECT_FALSE(saved.contains("DOCTYPE"));
    zrd::ZRDx again(dir + "/s.zrdx");
    EXPECT_EQ(again.getScanName(1), QString::fromUtf8("G\xc3\xa4rten"));
}

} // namespace kvt_index_ZRDxFuzzRegressionTest
