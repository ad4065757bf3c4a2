/*
 * Writes the sheets of a section's layout as a 3D scene or as a KMZ archive, puts world files
 * beside its tile images, and writes a project's annotations as a scene. The scene and KMZ exports
 * first take the height sheets out of the requested bits and then share one routine that builds
 * the scene and saves it. The KMZ export hands that routine a hook which runs between building and
 * saving, because the position on the globe depends on the origin the built scene reports. It then
 * writes a KML file and a list file, packs both kinds of input through the archiver and removes
 * these two helpers. World files need no scene; they come straight from the layout's tile corners.
 * Exceptions thrown while a scene is built or saved are caught and become a false result.
 */
#include "export/KvoExportLayout.h"

#include "defs/EnumTexts.h"
#include "defs/SheetTypes.h"
#include "elements/ElementBaseSection.h"
#include "export/ColladaFileHandler.h"
#include "export/ExportPlace.h"
#include "export/GeoConversion.h"
#include "files/AtomicFile.h"
#include "files/ZipArchive.h"
#include "layout/KvoFileHandler.h"
#include "util/Timing.h"

#include <QCoreApplication>
#include <QDomElement>
#include <QDomNodeList>
#include <QSet>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <functional>

namespace qvdefs {

// Becomes the href around the application name in the description of the KML's first folder.
const QString KmlProductLink = QStringLiteral("https://kelvane.example.org/");

namespace {

// The extension of a scene format with its dot; none for other formats.
QString sceneSuffix(EXPORTTYPES format)
{
    // A format without a table row, or one whose row does not offer layout scenes, gives an empty
    // string, so callers then build names without an extension.
    const ExportFormat *row = exportFormat(format);
    if (!row || !(row->offers & OFFER_LAYOUT_SCENE)) {
        return QString();
    }
    return QLatin1Char('.') + QLatin1String(row->extension);
}

// The name the scene builder stores for path (blanks of the file name as
// "_"), so that removal and fall-back look at the file really written.
QString storedName(const QString &path)
{
    // Blanks in the folder part stay as they are: "/a b/my plan_X" becomes "/a b/my_plan_X".
    const QFileInfo info(path);
    return info.absolutePath() + QLatin1Char('/') + info.fileName().replace(QLatin1Char(' '), QLatin1Char('_'));
}

// An existing result is removed; when it cannot be, the name gets
// "(replace)" before its suffix and the old file stays.
QString freeSceneName(const QString &path, const QString &suffix)
{
    // The order of the two tests matters: a path that does not exist is free at once, and removal
    // is tried just for an existing file.
    if (!QFileInfo::exists(path) || QFile::remove(path)) {
        return path;
    }
    // The suffix is cut off by length, so path must end with it. With ".abc", "/p/plan_X.abc"
    // becomes "/p/plan_X(replace).abc"; with an empty suffix the addition goes to the very end.
    const QString stem = path.left(path.size() - suffix.size());
    const QString replaced = stem + QStringLiteral("(replace)") + suffix;
    qWarning().noquote() << QStringLiteral("Cannot remove ") + path + QStringLiteral(", writing ") + replaced;
    return replaced;
}

// Decides, once the scene is built and before it is saved, whether it is
// saved at all.
using BeforeSave = std::function<bool(AssImpExporter &)>;

// Common path of the scene and KMZ exports: settle the target name, build the scene from the
// layout file, let beforeSave decide, then save. beforeSave may be empty and written may be null.
// An early return leaves written untouched, while after a save attempt it is filled even if saving
// failed, so the return value has to be checked first.
bool writeLayoutScene(const std::shared_ptr<ElementBaseSection> &section, quint64 sheets, EXPORTTYPES format,
                      const cv::Mat_<double> &matrix, const BeforeSave &beforeSave, QString *written)
{
    TicTocHelper timer(QStringLiteral("qvdefs::writeKVO2Assimp"));
    if (!section) {
        return false;
    }
    const QFileInfo layout(section->getOutputFile());
    // Whatever suffix the output file has is replaced by ".kvo". Just the last suffix goes:
    // "plan.v2.abc" leads to "plan.v2.kvo".
    const QString layoutFile =
        layout.absolutePath() + QLatin1Char('/') + layout.completeBaseName() + QStringLiteral(".kvo");
    const QString suffix = sceneSuffix(format);
    // Must come before freeSceneName, which may delete an existing file at the target; a refused
    // place therefore leaves the old scene untouched.
    if (!exportInsideProject(layoutFile, layoutSceneFile(layoutFile, sheets, format))) {
        return false;
    }
    const QString target = freeSceneName(storedName(layoutSceneFile(layoutFile, sheets, format)), suffix);
    qDebug().noquote() << QStringLiteral("KVO File        : ") + layoutFile;
    qDebug().noquote() << QStringLiteral("AssImp Out-File : ") + target;

    // An empty matrix stands for no motion. The clone is needed because copying a cv::Mat shares
    // its data, and the caller's matrix must not change with this one.
    cv::Mat_<double> motion = matrix.empty() ? cv::Mat_<double>::eye(4, 4) : matrix.clone();
    // A forced projection of the section overrides the caller's matrix: the scene is then built
    // with the identity.
    if (section->getForceProjection() != 0) {
        motion = cv::Mat_<double>::eye(4, 4);
    }

    bool ok = false;
    // Construction, building, the hook and saving all lie inside the try block, so an exception
    // from any of them is logged and turned into false instead of reaching the caller.
    try {
        AssImpExporter exporter(target);
        exporter.setMotion(motion);
        if (!exporter.writeLayout(layoutFile, sheets)) {
            qWarning().noquote() << QStringLiteral("qvdefs::writeKVO2Assimp: no sheet %1 in %2")
                                      .arg(layerTypes2QString(sheets), layoutFile);
            return false;
        }
        // The hook needs the finished scene, since it reads the exporter's local origin, and it
        // can still change exporter settings here because nothing has been saved yet. False from
        // it ends the export without a save.
        if (beforeSave && !beforeSave(exporter)) {
            return false;
        }
        ok = exporter.saveExportFile();
        // The name is taken from the exporter rather than from target, so the caller refers to the
        // file under the name the exporter itself uses.
        if (written) {
            *written = exporter.getFileName();
        }
    } catch (const std::exception &e) {
        qWarning().noquote() << QStringLiteral("++++++++++++ ERROR: We have a problem in Assimp: ")
                                    + QString::fromLocal8Bit(e.what())
                             << "writing" << target << "from" << layoutFile;
        return false;
    } catch (...) {
        qWarning().noquote() << QStringLiteral("++++++++++++ ERROR: We have a problem in Assimp") << "writing"
                             << target << "from" << layoutFile;
        return false;
    }
    if (!ok) {
        qWarning().noquote() << QStringLiteral("qvdefs::writeKVO2Assimp: the scene was not written to ") + target;
    }
    return ok;
}

// Writes text through a temporary file and a rename.
bool writeWhole(const QString &path, const QByteArray &bytes)
{
    // The steps are chained: a failed open skips write and commit, and a failed write skips the
    // commit, so an incomplete text is not put in place of path.
    AtomicFile out(path);
    if (!out.open() || !out.write(bytes) || !out.commit()) {
        qWarning().noquote() << QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + out.errorString();
        return false;
    }
    return true;
}

// Six significant digits are enough for the small fixed view values passed in here: 50 gives "50"
// and 100 gives "100". Larger values would change to exponent form, 1000000 to "1e+06", so
// coordinates go through kmlDegrees instead.
QString kmlNumber(double value)
{
    return QString::number(value, 'g', 6);
}

// Ten significant digits keep a position to about a millimetre.
QString kmlDegrees(double value)
{
    // For example, 51.123456789012 becomes "51.12345679"; the 'g' format drops trailing zeros, so
    // 8.5 stays "8.5".
    return QString::number(value, 'g', 10);
}

// Escapes the ampersand, both angle brackets and the double quote, which makes the result usable
// in element text and in attributes written with double quotes.
QString xmlText(const QString &text)
{
    return text.toHtmlEscaped();
}

// Builds the whole KML text from fixed lines: a folder with the description and a view, a folder
// with a second view of the same place, and a folder with the model. name, application and
// modelFile are passed as plain text and escaped here, so callers must not escape them beforehand.
QByteArray kmlDocument(const QString &name, const QString &application, const GeoPosition &position,
                       const QString &modelFile)
{
    // The same two strings serve both views and the model's location, so the camera looks at
    // exactly the point where the model is placed.
    const QString lat = kmlDegrees(position.latitude);
    const QString lon = kmlDegrees(position.longitude);
    // The link is KML text holding escaped HTML.
    const QString link = QStringLiteral("&lt;a href=\"%1\"&gt;%2&lt;/a&gt;").arg(xmlText(KmlProductLink),
                                                                               xmlText(application));
    // The model gets altitude 0 relative to the ground, no rotation and scale 1. Any turning or
    // moving must therefore already be in the model file, through the motion matrix given to the
    // scene export. The href names the model without a folder.
    const QStringList lines{
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>"),
        QStringLiteral("<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\">"),
        QStringLiteral("<Folder>"),
        QStringLiteral("  <name>%1</name>").arg(xmlText(name)),
        QStringLiteral("  <description>Created with %1</description>").arg(link),
        QStringLiteral("  <visibility>1</visibility>"),
        QStringLiteral("  <LookAt>"),
        QStringLiteral("    <heading>45.0</heading>"),
        QStringLiteral("    <tilt>45.0</tilt>"),
        QStringLiteral("    <latitude>%1</latitude>").arg(lat),
        QStringLiteral("    <longitude>%1</longitude>").arg(lon),
        QStringLiteral("    <range>%1</range>").arg(kmlNumber(50)),
        QStringLiteral("    <altitude>%1</altitude>").arg(kmlNumber(100)),
        QStringLiteral("  </LookAt>"),
        QStringLiteral("</Folder>"),
        QStringLiteral("<Folder>"),
        QStringLiteral("  <name>%1</name>").arg(xmlText(application)),
        QStringLiteral("  <Placemark>"),
        QStringLiteral("     <name>Scene 1</name>"),
        QStringLiteral("     <visibility>1</visibility>"),
        QStringLiteral("     <LookAt>"),
        QStringLiteral("       <heading>45.0</heading>"),
        QStringLiteral("       <tilt>45.0</tilt>"),
        QStringLiteral("       <latitude>%1</latitude>").arg(lat),
        QStringLiteral("       <longitude>%1</longitude>").arg(lon),
        QStringLiteral("       <range>%1</range>").arg(kmlNumber(50)),
        QStringLiteral("       <altitude>%1</altitude>").arg(kmlNumber(100)),
        QStringLiteral("     </LookAt>"),
        QStringLiteral("  </Placemark>"),
        QStringLiteral("</Folder>"),
        QStringLiteral("<Folder>"),
        QStringLiteral("  <Placemark>"),
        QStringLiteral("    <name>Model</name>"),
        QStringLiteral("    <description></description>"),
        QStringLiteral("    <Style id=\"default\"/>"),
        QStringLiteral("    <Model>"),
        QStringLiteral("      <altitudeMode>relativeToGround</altitudeMode>"),
        QStringLiteral("      <Location>"),
        QStringLiteral("        <latitude>%1</latitude>").arg(lat),
        QStringLiteral("        <longitude>%1</longitude>").arg(lon),
        QStringLiteral("        <altitude>%1</altitude>").arg(kmlNumber(0)),
        QStringLiteral("      </Location>"),
        QStringLiteral("      <Orientation>"),
        QStringLiteral("        <heading>-0</heading>"),
        QStringLiteral("        <tilt>0</tilt>"),
        QStringLiteral("        <roll>0</roll>"),
        QStringLiteral("      </Orientation>"),
        QStringLiteral("      <Scale>"),
        QStringLiteral("        <x>1</x>"),
        QStringLiteral("        <y>1</y>"),
        QStringLiteral("        <z>1</z>"),
        QStringLiteral("      </Scale>"),
        QStringLiteral("      <Link>"),
        QStringLiteral("        <href>%1</href>").arg(xmlText(modelFile)),
        QStringLiteral("      </Link>"),
        QStringLiteral("    </Model>"),
        QStringLiteral("  </Placemark>"),
        QStringLiteral("</Folder>"),
        QStringLiteral("</kml>"),
    };
    // The bytes must be UTF-8, as the XML declaration in the first line announces.
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

// Ids of the tiles of the first sheet of the kind that carry a left-upper
// corner: the handler reads a missing corner as the origin, which would
// place an image there.
QSet<int> tilesWithLeftUpper(const KvoFileHandler &layout, quint64 kind)
{
    // Reads the XML directly, since the handler's corner values cannot tell a missing corner from
    // one at the origin. The result is empty when no sheet has the kind.
    QSet<int> ids;
    const QDomNodeList sheets = layout.getDom().documentElement().elementsByTagName(QStringLiteral("Sheet"));
    for (int i = 0; i < sheets.size(); ++i) {
        const QDomElement sheet = sheets.at(i).toElement();
        // The type is compared for equality, so kind has to be a single sheet type, not a
        // combination of bits.
        if (QString2LayerType(sheet.attribute(QStringLiteral("type"))) != kind) {
            continue;
        }
        const QDomNodeList tiles = sheet.elementsByTagName(QStringLiteral("Tile"));
        for (int t = 0; t < tiles.size(); ++t) {
            const QDomElement tile = tiles.at(t).toElement();
            // Looks at direct children of the tile. An id that is missing or no number is read as
            // 0 by toInt.
            if (!tile.firstChildElement(QStringLiteral("CornerLeftUpper")).isNull()) {
                ids.insert(tile.attribute(QStringLiteral("id")).toInt());
            }
        }
        // Later sheets of the same kind are not looked at; their ids could otherwise mix with
        // those of the first.
        break;
    }
    return ids;
}

// Archiver patterns for the model's textures that lie in folders below the
// results folder (a computed layout keeps each sheet's tiles in a folder of
// its own): "<folder>/*.<suffix>" per folder and suffix, relative to the
// layout's folder. The results folder itself is listed by its own patterns,
// and the archiver refuses a file named twice.
QStringList textureFolderPatterns(const QString &layoutFile, quint64 sheets, const QString &relativeResults)
{
    // A layout that cannot be read, lacks the sheets or has no readable tile grid adds no
    // patterns; the KMZ export goes on with those of the results folder.
    KvoFileHandler layout;
    if (!layout.readKVOXMLFile(layoutFile) || !layout.setActiveSheetType(sheets) || !layout.isTileGridReadable()) {
        return {};
    }
    const QDir folder = QFileInfo(layoutFile).absoluteDir();
    const QString results = QDir::cleanPath(relativeResults);
    QStringList patterns;
    for (const int id : layout.getGridTileIds()) {
        const QString stored = layout.getTileFilePath(id, false);
        const QString file = layout.getTileFilePath(id, true);
        // Skips tiles without a stored path, with an absolute path or without a file on disk. The
        // stored form is needed for the second test, because the path used for the file test is a
        // resolved one.
        if (stored.isEmpty() || QDir::isAbsolutePath(stored) || !QFileInfo(file).isFile()) {
            continue;
        }
        const QFileInfo relative(folder.relativeFilePath(file));
        const QString parent = QDir::cleanPath(relative.path());
        // Worked example with results "res": a tile "res/s1/t0.png" has the parent "res/s1" and is
        // taken, while "res/t0.png" is left to the folder's own patterns. The slash added for the
        // comparison keeps a neighbour such as "res2/t0.png" out, which begins with the same
        // letters.
        if (parent == results || !parent.startsWith(results + QLatin1Char('/'))) {
            continue;
        }
        const QString pattern = parent + QStringLiteral("/*.") + relative.suffix();
        // Tiles of one sheet usually share a folder and suffix, so without this test the same
        // pattern would be listed once per tile.
        if (!patterns.contains(pattern)) {
            patterns << pattern;
        }
    }
    return patterns;
}

} // namespace

// Clears the height bits in the caller's variable and tells whether anything is left to write.
// With height bits 0100, a request of 0110 becomes 0010 and gives true; 0100 becomes 0 and gives
// false, as does a request that was 0 from the start. The callers here treat false as a success
// with nothing to do. what is used for the log text alone.
bool leaveOutHeightSheets(quint64 &sheets, const char *what)
{
    const quint64 heights = sheets & heightSheets();
    if (heights != 0) {
        qDebug().noquote() << QStringLiteral("The sheet %1 holds height data, not images; no %2 is written for it")
                                  .arg(layerTypes2QString(heights), QLatin1String(what));
        sheets &= ~heights;
    }
    return sheets != 0;
}

// Gives the name before blanks are replaced and before a possible "(replace)", so the file finally
// written can differ. For "/p/plan.kvo" and a sheet text "X" it is "/p/plan_X" plus the format's
// suffix.
QString layoutSceneFile(const QString &layoutFile, quint64 sheets, EXPORTTYPES format)
{
    const QFileInfo layout(layoutFile);
    return layout.absolutePath() + QLatin1Char('/') + layout.completeBaseName() + QLatin1Char('_')
           + layerTypes2QString(sheets) + sceneSuffix(format);
}

// The height test comes first, so a request for height sheets alone succeeds even with a null
// section; with other sheets a null section gives false. The scene is saved without a hook.
bool writeKVO2Assimp(std::shared_ptr<ElementBaseSection> section, quint64 sheets, EXPORTTYPES format,
                     cv::Mat_<double> motion)
{
    if (!leaveOutHeightSheets(sheets, "scene")) {
        return true;
    }
    return writeLayoutScene(section, sheets, format, motion, BeforeSave(), nullptr);
}

// Packs a Collada scene, its textures and a KML file that places it on the globe into one archive
// beside the layout. Here a null section fails before the height sheets are considered. sheets is
// a copy, so dropping the height bits does not reach the caller.
bool writeKVO2KMZ(std::shared_ptr<ElementBaseSection> section, quint64 sheets, cv::Mat_<double> position,
                  const QString &referenceSystem)
{
    qDebug().noquote() << QString();
    if (!section) {
        return false;
    }
    if (!leaveOutHeightSheets(sheets, "KMZ archive")) {
        return true;
    }
    QString why;
    // Tested before any file is touched, as without a usable reference system the model could not
    // be placed and the scene would be built in vain.
    if (!isReferenceSystemUsable(referenceSystem, &why)) {
        qWarning().noquote() << QStringLiteral("qvdefs::writeKVO2KMZ: no KMZ written, the project's position on the "
                                             "globe is unknown (%1)")
                                  .arg(why);
        return false;
    }
    const QFileInfo layout(section->getOutputFile());
    const QString folder = layout.absolutePath();
    const QString base = layout.completeBaseName();
    // Uses sheets after the height bits were dropped, the same value the scene export receives, so
    // the KML, KMZ and model names agree in their sheet part.
    const QString stem = folder + QLatin1Char('/') + base + QLatin1Char('_') + layerTypes2QString(sheets);
    const QString kmlPath = stem + QStringLiteral(".kml");
    const QString kmzPath = stem + QStringLiteral(".kmz");
    const QString listPath = folder + QLatin1Char('/') + base + QStringLiteral("_temp.txt");
    const QString results = KvoFileHandler::deriveFilePath(layout.absoluteFilePath(), false);
    // All three places are tested before the first write, so a refusal leaves nothing half done.
    // The model's own place is tested in writeLayoutScene.
    for (const QString &written : {kmlPath, kmzPath, listPath}) {
        if (!exportInsideProject(layout.absoluteFilePath(), written)) {
            return false;
        }
    }

    // The model's local origin is the point of the project that the model's
    // origin stands for; that point is placed at the KML position.
    GeoPosition placed;
    // Runs inside writeLayoutScene after the scene is built. It turns the first two coordinates of
    // the local origin into latitude and longitude and stores them in placed by reference. A
    // failed conversion returns false, which stops the scene from being saved.
    const BeforeSave locate = [&](AssImpExporter &exporter) {
        // The KML places the model's own origin on the globe.
        exporter.setOriginInRoot(false);
        const cv::Vec3d origin = exporter.getLocalOrigin();
        QVector<GeoPosition> positions;
        QString error;
        if (!convertToWgs84(referenceSystem, {PlanarPoint{origin[0], origin[1]}}, positions, &error)) {
            qWarning().noquote() << QStringLiteral("qvdefs::writeKVO2KMZ: ") + error;
            return false;
        }
        placed = positions.first();
        return true;
    };
    QString model;
    // placed is valid only once this call has succeeded, because the hook fills it. The KML must
    // therefore be written afterwards, and it needs the model name returned here, which may hold
    // "_" for blanks or "(replace)".
    if (!writeLayoutScene(section, sheets, EXPORT_COLLADA, position.clone(), locate, &model) || model.isEmpty()) {
        return false;
    }
    qDebug().noquote() << QStringLiteral("KMZ position: latitude %1, longitude %2")
                              .arg(kmlDegrees(placed.latitude), kmlDegrees(placed.longitude));

    const QString application = QCoreApplication::applicationName();
    if (!writeWhole(kmlPath, kmlDocument(base, application, placed, QFileInfo(model).fileName()))) {
        return false;
    }
    // The KML and the model are listed with the names they have on disk, while the textures are
    // listed by patterns relative to the layout's folder, which is also handed to the archiver.
    const QString relativeResults = QDir(folder).relativeFilePath(results);
    QStringList list{kmlPath, model};
    for (const char *pattern : {"/*.png", "/*.jpg", "/*.tif", "/*.bmp"}) {
        list << relativeResults + QLatin1String(pattern);
    }
    list << textureFolderPatterns(folder + QLatin1Char('/') + base + QStringLiteral(".kvo"), sheets, relativeResults);
    // One entry per line in UTF-8. If the list cannot be written, the KML has no further use and
    // is removed before leaving.
    if (!writeWhole(listPath, (list.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8())) {
        QFile::remove(kmlPath);
        return false;
    }
    // The "@" in front marks the argument as a list file instead of a file to pack.
    const bool zipped = createTMPZipFile(kmzPath, {QLatin1Char('@') + listPath}, ZipTimeoutMs, folder);
    // Both helpers go whether or not packing worked, but not before the archiver has returned,
    // since it reads them. The Collada model stays beside the layout.
    QFile::remove(kmlPath);
    QFile::remove(listPath);
    if (!zipped) {
        qWarning().noquote() << QStringLiteral("qvdefs::writeKVO2KMZ: the archive was not written to ") + kmzPath;
    }
    return zipped;
}

// Writes the six lines of a world file for an image whose left upper corner lies at x, y. With
// pixelSize 0.01, x 100 and y 50 the values are 0.01, 0, 0, -0.01, 100.005 and 49.995. The suffix
// tests respect letter case, so ".TIF" gives false without a file, as does any other suffix not
// listed.
bool createWorldFile(const QString &image, double pixelSize, double x, double y)
{
    QString suffix;
    if (image.endsWith(QLatin1String(".tif")) || image.endsWith(QLatin1String(".tiff"))) {
        suffix = QStringLiteral(".tfw");
    } else if (image.endsWith(QLatin1String(".jpg")) || image.endsWith(QLatin1String(".jpeg"))) {
        suffix = QStringLiteral(".jgw");
    } else if (image.endsWith(QLatin1String(".bmp"))) {
        suffix = QStringLiteral(".bpw");
    } else if (image.endsWith(QLatin1String(".png"))) {
        suffix = QStringLiteral(".pgw");
    } else {
        return false;
    }
    const QFileInfo info(image);
    // Readers find a world file by the image's name, so just the last suffix is exchanged:
    // "a.b.png" leads to "a.b.pgw".
    const QString path = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + suffix;
    // Adding 0.0 turns a negative zero into a plain zero, which keeps a stray minus sign out of
    // the text, for instance for -pixelSize when pixelSize is 0.
    const auto number = [](double v) { return QString::number(v + 0.0, 'f', 10); };
    // The corner is the outer edge of the image, but a world file gives the centre of the left
    // upper pixel: half a pixel to the right and, as y grows upwards, half a pixel down. The
    // negative fourth value says that rows run downwards.
    const double half = pixelSize / 2.0;
    const QString text = number(pixelSize) + QStringLiteral("\n0.000\n0.000\n") + number(-pixelSize)
                         + QLatin1Char('\n') + number(x + half) + QLatin1Char('\n') + number(y - half)
                         + QLatin1Char('\n');
    return writeWhole(path, text.toUtf8());
}

// Writes a world file for each tile that has a stored left upper corner and an image on disk;
// other tiles are passed over. False means a null section, an unreadable layout, a sheet that
// cannot be activated or an image in a refused place.
bool writeKVO2WorldFiles(std::shared_ptr<ElementBaseSection> section)
{
    if (!section) {
        return false;
    }
    KvoFileHandler layout;
    if (!layout.readKVOXMLFile(section->getOutputFile())) {
        return false;
    }
    if (layout.isSheetTypeAvailable(SHEET_LAYOUT) && !layout.setActiveSheetType(SHEET_LAYOUT)) {
        return false;
    }
    // Runs after the layout sheet was chosen, so the delta sheet wins when both are available.
    // With neither available, the handler keeps the sheet it had after reading.
    if (layout.isSheetTypeAvailable(SHEET_DELTA) && !layout.setActiveSheetType(SHEET_DELTA)) {
        return false;
    }
    QString reason;
    // A layout without a readable tile grid has nothing to place, which counts as success and is
    // just logged.
    if (!layout.isTileGridReadable(&reason)) {
        qDebug().noquote() << QStringLiteral("qvdefs::writeKVO2WorldFiles: ") + reason;
        return true;
    }
    const QSet<int> withCorner = tilesWithLeftUpper(layout, layout.getLayoutType());
    const double resolution = layout.getResolution();
    // Corners of a top view already are sheet coordinates and are used as stored; for other views
    // toSheet maps them, and it stays the identity if no suitable matrices are found.
    const bool topView = layout.getProjection() == PROJECTION_TOP;
    cv::Matx44d toSheet = cv::Matx44d::eye();
    if (!topView) {
        const int forced = section->getForceProjection();
        const cv::Mat_<double> projection = section->getForceProjectionM(forced);
        cv::Mat_<double> element = section->getLivesProjM();
        // Without a forced projection, a section drawn on the plan (or never
        // drawn, as the standard views) has the identity for both matrices,
        // which leaves a front or side view's corners in plan coordinates:
        // every tile of a column would get the same position. The sheet's
        // own projection matrix from the layout file puts them on the sheet.
        // A plan whose depth is shifted (the standard top view of scans that
        // do not stand at height 0) is a plan all the same: only the first
        // two rows place a point on the sheet.
        const cv::Mat_<double> sheet = layout.getProjectionMatrix();
        const cv::Mat_<double> identity = cv::Mat_<double>::eye(4, 4);
        // Rows 0 and 1 must match the identity exactly. A matrix that differs from it by a shift
        // of -12.5 in the third row still counts as a plan, as does an empty one; a shift in x
        // does not.
        const bool plan = element.empty() ||
                          (element.rows == 4 && element.cols == 4 &&
                           cv::norm(element.rowRange(0, 2), identity.rowRange(0, 2), cv::NORM_INF) == 0.0);
        // A forced projection keeps the section's own matrix, and so does a layout file whose
        // projection matrix is not 4x4.
        if (forced == 0 && sheet.rows == 4 && sheet.cols == 4 && plan) {
            element = sheet;
        }
        if (projection.rows == 4 && projection.cols == 4 && element.rows == 4 && element.cols == 4) {
            // The order counts: a corner is multiplied by element first and by projection second.
            toSheet = cv::Matx44d(cv::Mat_<double>(projection * element));
        } else {
            qDebug().noquote() << QStringLiteral("qvdefs::writeKVO2WorldFiles: the section has no 4x4 matrices; "
                                                 "corners used as stored");
        }
    }
    for (const int id : layout.getGridTileIds()) {
        cv::Mat_<double> leftBottom, rightUpper, leftUpper, rightBottom;
        // The corner set is asked first, because the handler would report a missing corner as the
        // origin. The size test protects the three element reads below.
        if (!withCorner.contains(id) || !layout.getTileCorners(id, leftBottom, rightUpper, leftUpper, rightBottom)
            || leftUpper.total() < 3) {
            continue;
        }
        const QString image = layout.getTileFilePath(id, true);
        if (image.isEmpty() || !QFileInfo(image).isFile()) {
            continue;
        }
        // A refused place ends the whole export, unlike a missing image; world files written for
        // earlier tiles stay.
        if (!exportInsideProject(section->getOutputFile(), image)) {
            return false;
        }
        // A homogeneous column (x, y, z, 1).
        cv::Vec4d corner(leftUpper(0), leftUpper(1), leftUpper(2), 1.0);
        if (!topView) {
            corner = toSheet * corner;
        }
        // The result is not used, so an image whose suffix has no world file does not stop the
        // remaining tiles.
        createWorldFile(image, resolution, corner[0], corner[1]);
    }
    return true;
}

// Builds the scene from the project's annotations and saves it to file under the given name,
// without the removal of an old file or the "(replace)" fall-back used for layout scenes. After an
// exception the handlers log it and control falls through to the final false.
bool writeQVPAnnotations2DAE(const QString &project, const QString &file)
{
    try {
        AssImpExporter exporter(file);
        if (!exporter.writeAnnotations(project)) {
            qWarning().noquote() << QStringLiteral("qvdefs::writeQVPAnnotations2DAE: cannot read ") + project;
            return false;
        }
        return exporter.saveExportFile();
    } catch (const std::exception &e) {
        qWarning().noquote() << QStringLiteral("++++++++++++ ERROR: We have a problem in Assimp: ")
                                    + QString::fromLocal8Bit(e.what())
                             << "writing" << file << "from" << project;
    } catch (...) {
        qWarning().noquote() << QStringLiteral("++++++++++++ ERROR: We have a problem in Assimp") << "writing" << file
                             << "from" << project;
    }
    return false;
}

} // namespace qvdefs
