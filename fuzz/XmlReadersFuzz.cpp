// libFuzzer target for the XML files a user hands the program besides the
// scan index (which has its own target): the first input byte picks the
// reader, the rest is the file.
//   0: configuration ("config.xml"): loaded by a store, which saves it again
//      (a corrupt file is kept aside and replaced by the defaults);
//   1: layout (".kvo"): read (upgraded, its annotations created), its sheets
//      visited (this edition never writes layouts back);
//   2: project (".qvp"): read, its queries answered.
// Deeply nested files must be refused by the nesting check before the DOM
// parser sees them. Any crash, sanitizer report, hang, or a saved file that
// does not read back is a bug.
//
// Seeds: KV_FUZZ_SEEDS=<folder> writes a few files of each kind there on
// start, among them nested ones just within and just beyond the limit.

#include "FuzzSupport.h"
#include "QvpFileHandler.h"
#include "config/ConfigFileHandler.h"
#include "layout/KvoFileHandler.h"
#include "files/XmlNesting.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

using fuzzsupport::writeFile;

QTemporaryDir *workDir = nullptr;


QByteArray nested(const QByteArray &open, const QByteArray &close, int levels)
{
    return open + QByteArray("<n>").repeated(levels) + "x" + QByteArray("</n>").repeated(levels) + close;
}

void writeSeeds(const QString &dir)
{
    QDir().mkpath(dir);
    const QByteArray config = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE KVOConfigFile>\n"
                              "<KVO version=\"4\"><ShowAds bool=\"0\"/><ProxyIP>10.0.0.1</ProxyIP>"
                              "<GridColor>1 2 3 4</GridColor><RecentOpenedQVP type=\"stringlist\">"
                              "<string>/p/a.qvp</string></RecentOpenedQVP><ShortCuts type=\"variantmap\">"
                              "<item><key>Open</key><value>Ctrl+O</value></item></ShortCuts></KVO>\n";
    const QByteArray layout = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KVO version=\"4\">"
                              "<Sheet type=\"layout\" name=\"L\"/><Annotation>"
                              "<Element type=\"section\" name=\"S\"/><Element type=\"grid\"/>"
                              "</Annotation></KVO>\n";
    const QByteArray project = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<QVP version=\"4\"><Project>"
                               "<Name>P</Name><ScanSources><ScanSource type=\"Zrdx\">P_PointCloud/P.zrdx"
                               "</ScanSource></ScanSources></Project></QVP>\n";
    const struct
    {
        const char *name;
        char selector;
        QByteArray text;
    } seeds[] = {
        {"config", 0, config},
        {"config-deepest", 0, nested("<KVO version=\"4\">", "</KVO>", qvdefs::kMaxXmlDepth - 1)},
        {"config-too-deep", 0, nested("<KVO version=\"4\">", "</KVO>", 30000)},
        {"layout", 1, layout},
        {"layout-deepest", 1, nested("<KVO version=\"4\"><Annotation>", "</Annotation></KVO>", qvdefs::kMaxXmlDepth - 2)},
        {"layout-too-deep", 1, nested("<KVO version=\"4\"><Annotation>", "</Annotation></KVO>", 30000)},
        {"project", 2, project},
        {"project-deepest", 2, nested("<QVP version=\"4\"><Project>", "</Project></QVP>", qvdefs::kMaxXmlDepth - 2)},
        {"project-too-deep", 2, nested("<QVP version=\"4\"><Project>", "</Project></QVP>", 30000)},
    };
    for (const auto &s : seeds) {
        writeFile(dir + "/" + s.name, QByteArray(1, s.selector) + s.text);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    workDir = fuzzsupport::start(argc, argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const QByteArray text(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    const QString dir = workDir->path() + "/run";
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    switch (data[0] % 3) {
    case 0: {
        const QString path = dir + "/config.xml";
        if (!writeFile(path, text)) {
            return 0;
        }
        ConfigFileHandler store(path);
        store.getQStringList(QStringLiteral("RecentOpenedQVP"), {});
        store.getQVariantMap(QStringLiteral("ShortCuts"), {});
        store.getQColor(QStringLiteral("GridColor"), Qt::black);
        if (store.save()) {
            // What the store saved must load without being taken as corrupt.
            QFile::remove(path + QStringLiteral(".corrupt"));
            ConfigFileHandler again(path);
            if (QFile::exists(path + QStringLiteral(".corrupt"))) {
                std::abort();
            }
        }
        break;
    }
    case 1: {
        const QString path = dir + "/L.kvo";
        if (!writeFile(path, text)) {
            return 0;
        }
        KvoFileHandler layout;
        if (layout.readKVOXMLFile(path)) {
            for (int i = 0; i < layout.getSheetCount() && i < 4; ++i) {
                layout.setActiveSheet(i);
            }
        }
        break;
    }
    default: {
        const QString path = dir + "/P.qvp";
        if (!writeFile(path, text)) {
            return 0;
        }
        QvpFileHandler project(path);
        project.getName();
        project.getScanSources();
        project.getVersion();
        break;
    }
    }
    return 0;
}
