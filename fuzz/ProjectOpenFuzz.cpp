// libFuzzer target for opening a project folder: the input is cut at lines
// "=====" into the project file, its scan index, one layout and the content
// of that layout's tile files. They are written as a project folder and read
// in the order the program opens a project: the project file, the index it
// names (with the queries the opening asks), every layout it references
// (grid checked, tile list built as the layout window does, the tiles loaded
// through an image cache as the views do).
//
// Run with libFuzzer's -timeout: a hang counts as a finding like a crash.
// What one input may cost is bounded by what the files hold, never by a
// count they declare.
//
// Seeds: KV_FUZZ_SEEDS=<folder> writes a few project folders there on start,
// among them a layout declaring a tile grid of 2e9 x 2e9.

#include "FuzzSupport.h"
#include "QvpFileHandler.h"
#include "cache/CImgCache.h"
#include "cache/CImgCacheFactory.h"
#include "defs/SheetTypes.h"
#include "elements/ElementBaseSection.h"
#include "index/ZRDx.h"
#include "layout/KvoFileHandler.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

using fuzzsupport::writeFile;

QTemporaryDir *workDir = nullptr;
const QByteArray kSeparator = "\n=====\n";


QByteArray pngTile()
{
    QImage image(8, 8, QImage::Format_Grayscale8);
    image.fill(90);
    // Encoded in memory: the seeds are written before the work folder is
    // known to the target.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray layoutText(const QByteArray &size, int tiles)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KVO version=\"4\">\n<Project><FilePath type=\"qvp\" "
                      "relative=\"true\">../../P.qvp</FilePath></Project>\n<Sheet id=\"0\" type=\"layout\" "
                      "projection=\"top\" unit=\"m\"><Size " + size + "/><ProjectionMatrix rows=\"4\" cols=\"4\" "
                      "type=\"double\">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</ProjectionMatrix><TileGeometry width=\"8\" "
                      "resolution=\"1\" minvalue=\"0\" maxvalue=\"255\"/><TileColorSettings backcolor=\"#ffffff\" "
                      "imagebitdepth=\"8\"/>";
    for (int i = 0; i < tiles; ++i) {
        const QByteArray x0 = QByteArray::number(8 * i);
        const QByteArray x1 = QByteArray::number(8 * i + 8);
        text += "<Tile id=\"" + QByteArray::number(i) + "\"><CornerLeftBottom>" + x0 + " 0 0</CornerLeftBottom>"
                "<CornerRightBottom>" + x1 + " 0 0</CornerRightBottom><CornerLeftUpper>" + x0 + " 8 0"
                "</CornerLeftUpper><CornerRightUpper>" + x1 + " 8 0</CornerRightUpper><FilePath>tiles/t.png"
                "</FilePath></Tile>";
    }
    return text + "</Sheet>\n<Annotation><Element type=\"text\" name=\"N\"><Text>n</Text><Point2d x=\"1\" "
                  "y=\"1\"/></Element></Annotation>\n</KVO>\n";
}

void writeSeeds(const QString &dir)
{
    QDir().mkpath(dir);
    const QByteArray project = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE QVP>\n<QVP version=\"4\">"
                               "<Project type=\"terrestrial\"><Name>P</Name></Project><ScanSource><SourceFile "
                               "type=\"Zrdx\">P_PointCloud/P.zrdx</SourceFile></ScanSource><Layout "
                               "type=\"standard\"><Name>Top</Name><FilePath type=\"kvo\">P_Results/Orthophotos/Top.kvo"
                               "</FilePath></Layout></QVP>\n";
    const QByteArray index = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE ZRDX>\n<ZRDX version=\"1.0\">"
                             "<Scans><Scan id=\"0\" status=\"registered\" enabled=\"true\" datatype=\"rectlinear\">"
                             "<FilePath type=\"zrd\">s0.zrd</FilePath><Name>S0</Name><Motion>1 0 0 0 0 1 0 0 0 0 1 0 "
                             "0 0 0 1</Motion><RowCount>100</RowCount><ColCount>200</ColCount><DataTypes><Data "
                             "type=\"points\"/><Data type=\"valid\"/></DataTypes></Scan></Scans>\n</ZRDX>\n";
    const QByteArray tile = pngTile();
    const struct
    {
        const char *name;
        QByteArray layout;
    } seeds[] = {
        {"project", layoutText("u=\"2\" v=\"1\"", 2)},
        {"huge-grid", layoutText("u=\"2000000000\" v=\"2000000000\"", 2)},
        {"grid-at-the-cap", layoutText("u=\"1\" v=\"16777216\"", 2)},
        {"negative-grid", layoutText("u=\"-1\" v=\"5\"", 1)},
    };
    for (const auto &s : seeds) {
        QFile f(dir + "/" + s.name);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            f.write(project + kSeparator + index + kSeparator + s.layout + kSeparator + tile);
        }
    }
}

void openLayout(const QString &path, const QString &projectPath)
{
    auto layout = std::make_shared<KvoFileHandler>();
    if (!layout->readKVOXMLFile(path)) {
        return;
    }
    layout->isPartOfProject(projectPath);
    if (!layout->setActiveSheetType(qvdefs::SHEET_LAYOUT) || !layout->isTileGridReadable()) {
        return;
    }
    layout->getProjection();
    layout->getProjectionMatrix();
    if (std::shared_ptr<ElementBaseSection> section = layout->getBaseSection()) {
        section->getBoxCorners();
    }
    // The layout window's tile list.
    for (const int id : layout->getGridTileIds()) {
        cv::Mat_<double> lb, ru, lu, rb;
        layout->getTileCorners(id, lb, ru, lu, rb);
        layout->getTileMotion(id);
        QFileInfo::exists(layout->getTileFilePath(id, true));
    }
    cv::Mat_<double> lower, upper;
    layout->getMinMaxCorners(lower, upper);
    int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    layout->getTilesExtent(c0, r0, c1, r1);
    // The views' tiles, through an image cache: a small window of the sheet.
    std::shared_ptr<CImgCache> cache = CImgCacheFactory::getInstance()->createCache();
    cache->setRequestTimeout(100);
    if (cache->importKVOFile(layout, qvdefs::SHEET_LAYOUT, true) && cache->hasSheet(qvdefs::SHEET_LAYOUT)) {
        const QSize tile = cache->getTileSize(qvdefs::SHEET_LAYOUT);
        if (tile.width() > 0 && tile.width() <= 4096) {
            cache->getRect(qvdefs::SHEET_LAYOUT, QRectF(0, 0, 2.0 * tile.width(), 2.0 * tile.width()), false);
        }
    }
    cache.reset();
    CImgCacheFactory::getInstance()->cleanUp();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    workDir = fuzzsupport::start(argc, argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    QList<QByteArray> parts;
    int from = 0;
    while (parts.size() < 3) {
        const int at = input.indexOf(kSeparator, from);
        if (at < 0) {
            break;
        }
        parts << input.mid(from, at - from);
        from = at + kSeparator.size();
    }
    parts << input.mid(from);
    while (parts.size() < 4) {
        parts << QByteArray();
    }

    const QString dir = workDir->path() + "/run";
    QDir(dir).removeRecursively();
    const QString projectPath = dir + "/P.qvp";
    const QString ortho = dir + "/P_Results/Orthophotos/";
    if (!writeFile(projectPath, parts[0]) || !writeFile(dir + "/P_PointCloud/P.zrdx", parts[1])
        || !writeFile(ortho + "Top.kvo", parts[2]) || !writeFile(ortho + "tiles/t.png", parts[3])
        || !writeFile(ortho + "tiles/t.qdim", parts[3])) {
        return 0;
    }

    QvpFileHandler project(projectPath);
    project.getName();
    project.getVersion();
    const QStringList sources = project.getScanSources();
    zrd::ZRDx index;
    if (!sources.isEmpty() && index.readZRDxXMLFile(sources.first())) {
        index.getFilesMissingAtRead();
        index.checkIntegrity(false);
        index.getMissingFiles(false);
        index.isRegistered();
        index.isExternRegistration(false);
        index.getBoundingBox(-1, false);
        index.getCryptedScans();
        const cv::Mat_<double> motion = index.getProjectMotion();
        for (const qint64 id : index.getScanIDs()) {
            index.getScanName(id);
            index.getScanMotion(id, motion);
            int rows = 0, cols = 0;
            index.getRowColCount(id, rows, cols);
        }
    }
    QStringList names, paths;
    QList<bool> standard;
    project.getLayoutReferences(names, paths, standard, 0, true);
    for (int i = 0; i < paths.size() && i < 2; ++i) {
        openLayout(paths.at(i), projectPath);
    }
    return 0;
}
