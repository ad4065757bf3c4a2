// libFuzzer target for the scan index reader: the input is a ".zrdx" file.
// It is read, every per-scan and all-scan query runs over it, its names and
// motions are rewritten, it is saved and the saved file must read again;
// finally it is merged into a fresh index in another folder.
// Any crash, sanitizer report, hang, or a saved index that does not read back
// is a bug.
//
// The index's folder holds the containers "a.zrd" and "b.zrd" (placeholders:
// the index only tests that a container exists), so entries can name them.
//
// Seeds: KV_FUZZ_SEEDS=<folder> writes a few valid indexes there on start.

#include "FuzzSupport.h"
#include "files/XmlNesting.h"
#include "index/ZRDx.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using fuzzsupport::writeFile;

QTemporaryDir *workDir = nullptr;

const char *const seeds[] = {
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE ZRDX>\n<ZRDX version=\"1.0\">\n"
    "  <Project>\n    <Created>Quarvind 3.9 R 8</Created>\n"
    "    <Motion>0 -1 0 10 1 0 0 20 0 0 1 3 0 0 0 1</Motion>\n  </Project>\n"
    "  <Scans>\n"
    "    <Scan id=\"0\" uuid=\"{6f1c1d2e-0000-4000-8000-000000000001}\" status=\"registered\" cluster=\"c\">\n"
    "      <FilePath relative=\"true\" type=\"zrd\">a.zrd</FilePath>\n      <Name>A</Name>\n"
    "      <Motion>1 0 0 1 0 1 0 2 0 0 1 3 0 0 0 1</Motion>\n"
    "      <Inclinometer>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</Inclinometer>\n"
    "      <RowCount>50000</RowCount>\n      <ColCount>50000</ColCount>\n"
    "      <MaxDistance>5</MaxDistance>\n      <Preview>a.png</Preview>\n"
    "      <References>\n        <FilePath type=\"image\">x.jpg</FilePath>\n      </References>\n"
    "      <Crypto type=\"AES-256\" hash=\"00112233445566778899AABBCCDDEEFF\"/>\n"
    "      <DataTypes>\n        <Data type=\"points\"/>\n        <Data type=\"reflection\"/>\n"
    "      </DataTypes>\n      <Compression type=\"ZRD\" version=\"2.0\"/>\n    </Scan>\n"
    "    <Scan id=\"0\" datatype=\"cube\" enabled=\"false\">\n"
    "      <FilePath>b.zrd</FilePath>\n      <Name>A</Name>\n      <Motion></Motion>\n"
    "      <PointCount>77</PointCount>\n      <CubeSize>2.5</CubeSize>\n"
    "      <LevelOfDetail>3</LevelOfDetail>\n    </Scan>\n"
    "    <Scan id=\"9\" status=\"virtual\"><FilePath relative=\"false\">/nowhere/v.zrd</FilePath></Scan>\n"
    "  </Scans>\n  <Registration><Process status=\"extern\"/></Registration>\n</ZRDX>\n",
    "<ZRDX><Scans><Scan id=\"-3\" status=\" Origin \"><FilePath>sub\\..\\A.ZRD</FilePath>"
    "<Motion>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0</Motion></Scan><Scan><Name>no path</Name></Scan></Scans></ZRDX>\n",
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    workDir = fuzzsupport::start(argc, argv, [](const QString &dir) {
        int n = 0;
        for (const char *seed : seeds) {
            writeFile(dir + QString("/seed%1.zrdx").arg(n++), seed);
        }
        // Nesting just within the limit and far beyond it (a recursive
        // parser runs out of stack on the latter): run with -max_len of at
        // least 220000 to keep the deep one whole.
        for (const int levels : {qvdefs::kMaxXmlDepth - 3, 30000}) {
            const QByteArray open = "<ZRDX version=\"1.0\"><Scans><Scan id=\"1\"><FilePath>a.zrd</FilePath>";
            writeFile(dir + QString("/nested%1.zrdx").arg(levels),
                      open + QByteArray("<n>").repeated(levels) + "x" + QByteArray("</n>").repeated(levels)
                          + "</Scan></Scans></ZRDX>\n");
        }
    });
    writeFile(workDir->path() + "/in/a.zrd", "ZRD");
    writeFile(workDir->path() + "/in/b.zrd", "ZRD");
    QDir().mkpath(workDir->path() + "/out");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString in = workDir->path() + "/in/s.zrdx";
    const QString outDir = workDir->path() + "/out";
    const QString out = outDir + "/o.zrdx";
    writeFile(in, QByteArray(reinterpret_cast<const char *>(data), int(size)));

    zrd::ZRDx index;
    if (!index.readZRDxXMLFile(in)) {
        return 0;
    }
    index.getZRDxVersion();
    const cv::Mat_<double> project = index.getProjectMotion();
    for (const qint64 id : index.getScanIDs()) {
        index.getStatus(id);
        index.getScanFilePath(id);
        index.getScanMotion(id, project);
        index.getInclinometer(id);
        index.getPointCount(id);
        int rows = 0, cols = 0;
        index.getRowColCount(id, rows, cols);
        index.getPointAccuracy(id);
        index.getLevelOfDetail(id);
        index.isUpright(id);
        index.getUuid(id);
        index.getDataLayout(id);
        index.getCryptoHash(id);
        index.getPreview(id, true);
        index.getReferences(id, -1);
        for (int type = 0; type <= 9; ++type) {
            index.hasDataType(id, type);
        }
    }
    index.getScanNames();
    index.getScanCubeSizes();
    index.getCryptedScans();
    index.getDataLayout(-1);
    index.getBoundingBox(-1, true);
    qint64 total = 0;
    bool r = false, c = false, refl = false, col = false, incl = false;
    index.getContentInfo(total, r, c, refl, col, incl);
    index.checkIntegrity(false);
    index.getMissingFiles(true);
    index.isRegistered();
    index.isExternRegistration(false);
    index.getDoubleScans(in);

    // Changes made from the input itself: a name, a cluster and a motion.
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(std::min<size_t>(size, 24)));
    const QList<qint64> ids = index.getScanIDs();
    if (!ids.isEmpty()) {
        index.setScanName(ids.first(), text);
        index.setScanCluster(ids.last(), text);
        index.setScanMotion(ids.first(), index.getScanMotion(ids.last(), project));
        index.setDataTypes(ids.first(), 7);
    }
    index.applyProjectMotion();
    index.repair();

    // What was saved must read again.
    QFile::remove(out);
    if (index.saveZRDxXMLFile(out)) {
        zrd::ZRDx again;
        if (!again.readZRDxXMLFile(out)) {
            __builtin_trap();
        }
        // Our parser lets some characters through that XML cannot hold;
        // none may be in the file, which is valid UTF-8.
        QFile saved(out);
        if (saved.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = saved.readAll();
            const QString text = QString::fromUtf8(bytes);
            if (text.toUtf8() != bytes) {
                fprintf(stderr, "saved index is not UTF-8\n");
                __builtin_trap();
            }
            for (int i = 0; i < text.size(); ++i) {
                const ushort u = text.at(i).unicode();
                if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                    ++i;
                    continue;
                }
                if (text.at(i).isSurrogate() || u == 0xFFFE || u == 0xFFFF
                    || (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D)) {
                    fprintf(stderr, "saved index holds the character U+%04X\n", unsigned(u));
                    __builtin_trap();
                }
            }
        }
        again.getScanNames();
    }
    QFile::remove(out);

    // Merged into an index of another folder (copies the containers there).
    zrd::ZRDx target;
    target.create(out);
    target.insertZRDX({in});
    target.getScanIDs();
    for (const QString &name : QDir(outDir).entryList(QDir::Files)) {
        QFile::remove(outDir + "/" + name);
    }
    return 0;
}
