/*
 * Holds the settings for exporting a sheet region as a web page and a PDF, moves them between
 * configuration, project node and copies, and removes the files of an earlier export. Fixed
 * defaults come first, the configuration overrides them, and a node overrides them again in the
 * order Process, Geometry, Export. The region is a rectangle on the sheet in memory and four
 * project points in the node. Clean-up derives its paths from the output file and treats the page
 * as the sign that a web folder exists, so the page is deleted last.
 */
#include "elements/product/ElementWeb.h"
#include "defs/SheetTypes.h"
#include "defs/ExportTypes.h"

#include "platform/RunEnvironment.h"
#include "config/ConfigFileHandler.h"
#include "defs/Constants.h"
#include "defs/EnumTexts.h"
#include "elements/ElementDomHelpers.h"
#include "elements/ElementPaths.h"
#include "elements/annotation/SheetFrame.h"
#include "elements/product/ProductSettings.h"
#include "files/FileSystemHelpers.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cmath>

namespace {

// More custom files than this are not read from a node (a crafted count
// would otherwise cost memory for nothing).
constexpr int kMaxCustomFiles = 100000;

// The pano key serves the direct lookup in the constructor as well as the productsettings
// fallbacks, so that both refer to the same setting.
const char *const kPanoKey = "WebExport_Pano";
const char *const kPaperKey = "PDF-Paperformat";
const char *const kDefaultTemplate = "Quarvind.html";

// The template setting names a file of the program's HTML export folder;
// anything that could lead out of it is not used.
bool isBareFileName(const QString &name)
{
    // "page.html" passes, while "sub/page.html", "sub\page.html" and ".." are refused. Two dots in
    // a row are refused anywhere, so "a..b.html" fails as well.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && !name.contains(QLatin1String("..")) && name != QLatin1String(".");
}

// Removes one generated file when it is there; a link is removed as a link.
bool removeGeneratedFile(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links and reports false for one whose target is gone; the extra test lets
    // such a link be removed too. Nothing to remove counts as success, so a clean-up can be
    // repeated.
    if (!info.exists() && !info.isSymLink()) {
        return true;
    }
    // A real folder is refused here, while a link to a folder goes on to the removal below.
    if (info.isDir() && !info.isSymLink()) {
        qWarning().nospace().noquote() << "Failed to remove: " << path;
        return false;
    }
    if (!QFile::remove(path)) {
        qWarning().nospace().noquote() << "Failed to remove: " << path;
        return false;
    }
    return true;
}

// Decimal text, exponent form included, truncated towards zero; text that
// is no number, or lies outside the 64-bit range, gives 0.
qint64 truncatedInteger(const QString &text)
{
    bool ok = false;
    // Reading through double accepts exponent text: "1.5e6" gives 1500000 and "-2.7" gives -2. The
    // price is that whole numbers above 2^53 may be rounded.
    const double value = text.trimmed().toDouble(&ok);
    // Converting a double outside the range of qint64 is undefined, so the limit sits a little
    // below 2^63, which is about 9.22e18.
    if (!ok || !std::isfinite(value) || std::abs(value) >= 9.2e18) {
        return 0;
    }
    return qint64(std::trunc(value));
}

} // namespace

// The position in m_panoViewTypeNames is the view type code: 0 none, 1 planar, 2 bubble, 3
// pointcloud. Nodes store the name but the configuration stores the number, so reordering the list
// would change what configured numbers mean.
ElementWeb::ElementWeb()
    : m_panoViewTypeNames{QStringLiteral("none"), QStringLiteral("planar"), QStringLiteral("bubble"),
                          QStringLiteral("pointcloud")},
      m_pointSizingNames{QStringLiteral("FIXED"), QStringLiteral("ATTENUATED"), QStringLiteral("ADAPTIVE")},
      m_pointSizing(QStringLiteral("ADAPTIVE"))
{
    setSheetTypes(qvdefs::SHEET_LAYOUT);
    setExportType(qvdefs::EXPORT_HTML, true);
    setExportType(qvdefs::EXPORT_PDF, true);
    const QString templateFolder = runenv::programFolder() + QStringLiteral("/plugins/htmlexport/");
    // Template and link are set ahead of the configuration test, so they have values even when the
    // constructor leaves early.
    m_htmlTemplate = templateFolder + QLatin1String(kDefaultTemplate);
    setLinkPath(runenv::webSite());
    const std::shared_ptr<ConfigFileHandler> config = ConfigFileHandler::getInstance();
    if (!config) {
        return;
    }
    setRangeMax(config->getDouble(QStringLiteral("ScanRange"), 100.0));
    const QString name =
        config->getQString(QStringLiteral("HTML-Template"), QLatin1String(kDefaultTemplate)).trimmed();
    // A refused or empty name keeps the default template from above; just the refused one is worth
    // a message.
    if (isBareFileName(name)) {
        m_htmlTemplate = templateFolder + name;
    } else if (!name.isEmpty()) {
        qDebug().nospace().noquote() << "HTML-Template: not a file name of the template folder, using "
                                     << kDefaultTemplate << ": " << name;
    }
    const qint64 pano = config->getLong(QLatin1String(kPanoKey), 1);
    // The range is tested on the 64-bit value before it is narrowed, because 4294967297 would
    // become 1 as an int and look valid. With four names, 0 to 3 are accepted.
    m_panoViewType = pano >= 0 && pano < m_panoViewTypeNames.size()
                         ? int(pano)
                         : productsettings::defaultIndex(QLatin1String(kPanoKey), m_panoViewTypeNames);
    m_pdfScanPositions = config->getBool(QStringLiteral("PDF-ScanPos"), false);
    m_pdfScanNames = config->getBool(QStringLiteral("PDF-ScanNames"), false);
    m_pdfScanInfo = config->getBool(QStringLiteral("PDF-ScanInfo"), true);
    setLinkPath(config->getQString(QStringLiteral("WebExport_Link"), runenv::webSite()));
}

ElementWeb::~ElementWeb() = default;

void ElementWeb::print(bool full)
{
    if (full) {
        Element::print(full);
        ElementProcessable::print(full);
        ElementPDFAdapter::print(full);
    } else {
        qDebug().nospace().noquote() << "Element Type: " << typeName();
    }
    qDebug().nospace().noquote() << "Element SRect: " << m_sheetRect;
    qDebug().nospace().noquote() << "ExpHTML: " << isExportType(qvdefs::EXPORT_HTML);
    qDebug().nospace().noquote() << "ExpPDF: " << isExportType(qvdefs::EXPORT_PDF);
    qDebug().nospace().noquote() << "PanoViewType: " << m_panoViewType;
    qDebug().nospace().noquote() << "UseColorPanos: " << m_useColorPanos;
    qDebug().nospace().noquote() << "point Size: " << m_pointSize;
    qDebug().nospace().noquote() << "point Sizing: " << m_pointSizing;
    qDebug().nospace().noquote() << "PDF_Poses: " << m_pdfScanPositions;
    qDebug().nospace().noquote() << "PDF_Info: " << m_pdfScanInfo;
    qDebug().nospace().noquote() << "PDF_Names: " << m_pdfScanNames;
    qDebug().nospace().noquote() << "PDF_Annotations: " << m_pdfAnnotations;
}

void ElementWeb::clone(std::shared_ptr<Element> target)
{
    Element::clone(target);
    ElementProcessable::clone(target);
    ElementPDFAdapter::clone(target);
    auto *web = dynamic_cast<ElementWeb *>(target.get());
    // Copying onto itself has nothing left to do here. The custom file list and the template path
    // are not handed over below, so the target keeps its own.
    if (!web || web == this) {
        return;
    }
    web->setSheetRect(m_sheetRect);
    web->setPanoViewType(m_panoViewType);
    web->setUseColorPanos(m_useColorPanos);
    web->setPointAmount(m_pointAmount);
    web->setPointSize(m_pointSize);
    web->setPointSizing(m_pointSizing);
    web->setPdfScanPositions(m_pdfScanPositions);
    web->setPdfScanInfo(m_pdfScanInfo);
    web->setPdfScanNames(m_pdfScanNames);
    web->setPdfAnnotations(m_pdfAnnotations);
}

QDomElement ElementWeb::toDomElement(QDomDocument &document, const QString &path)
{
    QDomElement node = Element::toDomElement(document, path);
    node.setAttribute(QStringLiteral("type"), QStringLiteral("webexport"));

    QDomElement process = toDomProcess(document, path);
    // The used scans are stored inside the "Process" node, where fromDomElement looks for them.
    process.appendChild(toDomUsedScans(document));
    process.setAttribute(QStringLiteral("pano"),
                         productsettings::nameOrDefault(m_panoViewType, m_panoViewTypeNames, QLatin1String(kPanoKey)));
    process.setAttribute(QStringLiteral("color"), qvdefs::bool2QString(m_useColorPanos));
    process.setAttribute(QStringLiteral("sheet"), qvdefs::layerTypes2QString(getSheetTypes()));
    node.appendChild(process);

    // The region is kept in project coordinates: the sheet rectangle's
    // corners lifted out of the sheet plane.
    QDomElement geometry = document.createElement(QStringLiteral("Geometry"));
    geometry.setAttribute(QStringLiteral("range"), getRangeMax());
    const QRectF &r = m_sheetRect;
    // The corners run round the rectangle, so the first and third are opposite each other, and
    // reading relies on that. A rectangle at (10, 20) of size 30 x 40 gives (10,20), (10,60),
    // (40,60), (40,20); the first and third are enough to restore it.
    const QList<cv::Mat> corners{cv::Mat(sheetframe::toProject(*this, r.x(), r.y())),
                                 cv::Mat(sheetframe::toProject(*this, r.x(), r.y() + r.height())),
                                 cv::Mat(sheetframe::toProject(*this, r.x() + r.width(), r.y() + r.height())),
                                 cv::Mat(sheetframe::toProject(*this, r.x() + r.width(), r.y()))};
    writePoint3dListToDom(document, geometry, corners);
    node.appendChild(geometry);

    QDomElement exports = toDomExport(document);
    QDomElement pdf = document.createElement(QStringLiteral("PDF"));
    pdf.setAttribute(QStringLiteral("papersize"),
                     productsettings::nameOrDefault(getPaperFormat(), qvdefs::PaperFormats, QLatin1String(kPaperKey)));
    pdf.setAttribute(QStringLiteral("paperdpi"), QString::number(getDpi()));
    pdf.setAttribute(QStringLiteral("markers"), qvdefs::bool2QString(m_pdfScanPositions));
    pdf.setAttribute(QStringLiteral("infos"), qvdefs::bool2QString(m_pdfScanInfo));
    pdf.setAttribute(QStringLiteral("names"), qvdefs::bool2QString(m_pdfScanNames));
    pdf.setAttribute(QStringLiteral("drawelements"), qvdefs::bool2QString(m_pdfAnnotations));
    exports.appendChild(pdf);

    QDomElement html = document.createElement(QStringLiteral("HTML"));
    // The reader goes by this count and not by the number of child nodes, so it must match the
    // path nodes written below.
    html.setAttribute(QStringLiteral("filecount"), QString::number(m_customFiles.size()));
    html.setAttribute(QStringLiteral("pointamount"), QString::number(m_pointAmount));
    html.setAttribute(QStringLiteral("pointsize"), m_pointSize);
    html.setAttribute(QStringLiteral("pointsizing"), m_pointSizing);
    // The index in the node name carries the order of the files; the reader looks the nodes up by
    // name.
    for (int i = 0; i < m_customFiles.size(); ++i) {
        QDomElement file = document.createElement(QStringLiteral("path_%1").arg(i));
        file.appendChild(document.createTextNode(m_customFiles.at(i)));
        html.appendChild(file);
    }
    exports.appendChild(html);

    // The dates are written as the start of the day, and reading drops the time again.
    exports.appendChild(writeCustomInfoToDom(document, getTitle(), getTeam(), getDateFrom().startOfDay(),
                                             getDateTo().startOfDay(), getLogo(), getLinkPath(), getComment()));
    node.appendChild(exports);
    return node;
}

bool ElementWeb::fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path)
{
    Element::fromDomElement(document, element, path);
    // A web export read from a file cannot be duplicated.
    setFlags(getFlags() & ~DUPLICATEABLE);

    const QDomElement process = element.firstChildElement(QStringLiteral("Process"));
    // A missing "Process" node is not tested separately; the result of fromDomProcess decides
    // whether reading goes on.
    if (!fromDomProcess(process, path)) {
        return false;
    }
    fromDomUsedScans(process);
    m_panoViewType = productsettings::indexOrDefault(process.attribute(QStringLiteral("pano")), m_panoViewTypeNames,
                                                     QLatin1String(kPanoKey));
    m_useColorPanos = qvdefs::QString2Bool(process.attribute(QStringLiteral("color")));
    setSheetTypes(qvdefs::QString2LayerType(process.attribute(QStringLiteral("sheet"), QStringLiteral("layout"))));

    const QDomElement geometry = element.firstChildElement(QStringLiteral("Geometry"));
    // The process settings have already been taken over at this point and remain set after the
    // false return.
    if (geometry.isNull()) {
        return false;
    }
    QList<cv::Mat> points;
    // Finding no points is reported but does not end the reading: the region becomes empty below
    // and the remaining settings are still loaded.
    if (readPoint3dListFromDom(geometry, points) == 0) {
        qWarning().nospace().noquote() << "ElementWeb::fromDomElement" << "Error: Reading Point3D from Dom";
    }
    // The rectangle runs from the first to the third corner; fewer corners
    // give no region.
    if (points.size() >= 3) {
        const QPointF p0 = sheetframe::toSheet(*this, points.at(0));
        const QPointF p2 = sheetframe::toSheet(*this, points.at(2));
        // The rectangle is not normalised, so one with a negative width or height comes back with
        // the same signs as it was written.
        m_sheetRect = QRectF(p0, p2);
    } else {
        m_sheetRect = QRectF();
    }
    // A node without a range gets 30, whatever the constructor took from the configuration.
    setRangeMax(geometry.attribute(QStringLiteral("range"), QStringLiteral("30")).toDouble());

    const QDomElement exports = element.firstChildElement(QStringLiteral("Export"));
    // A node without "Export" counts as read successfully; the PDF, HTML and title settings keep
    // their current values.
    if (exports.isNull()) {
        return true;
    }
    fromDomExport(exports);
    // A missing "PDF" node is a null element without attributes. The settings below are then still
    // assigned, for example a resolution of 0, instead of being left alone.
    const QDomElement pdf = exports.firstChildElement(QStringLiteral("PDF"));
    setPaperFormat(productsettings::indexOrDefault(pdf.attribute(QStringLiteral("papersize")), qvdefs::PaperFormats,
                                                   QLatin1String(kPaperKey)));
    setDpi(pdf.attribute(QStringLiteral("paperdpi")).toInt());
    m_pdfScanPositions = qvdefs::QString2Bool(pdf.attribute(QStringLiteral("markers")));
    m_pdfScanInfo = qvdefs::QString2Bool(pdf.attribute(QStringLiteral("infos")));
    m_pdfScanNames = qvdefs::QString2Bool(pdf.attribute(QStringLiteral("names")));
    m_pdfAnnotations = qvdefs::QString2Bool(pdf.attribute(QStringLiteral("drawelements")));

    const QDomElement html = exports.firstChildElement(QStringLiteral("HTML"));
    const int count = html.attribute(QStringLiteral("filecount")).toInt();
    if (count > kMaxCustomFiles) {
        qDebug().nospace().noquote() << "ElementWeb::fromDomElement: file count " << count << " read as "
                                     << kMaxCustomFiles;
    }
    // A plain integer conversion would reject text in exponent form, so the amount goes through
    // truncatedInteger.
    m_pointAmount = truncatedInteger(html.attribute(QStringLiteral("pointamount")));
    m_pointSize = html.attribute(QStringLiteral("pointsize")).toDouble();
    m_pointSizing = html.attribute(QStringLiteral("pointsizing"));
    // One pass over the children: the first "path_<i>" of each index.
    QHash<QString, QString> files;
    // Collecting the nodes first makes every later lookup a hash access; searching the children by
    // name for each index would scan the list again and again.
    for (QDomElement child = html.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName().startsWith(QLatin1String("path_")) && !files.contains(child.tagName())) {
            files.insert(child.tagName(), child.text());
        }
    }
    // Reading replaces the list; without this a second read would append to the first.
    m_customFiles.clear();
    // A zero, negative or unreadable count makes no pass. An index without a node adds an empty
    // entry so that later files keep their positions: a count of 3 without "path_1" gives the
    // first file, an empty text and the third file.
    for (int i = 0; i < std::min(count, kMaxCustomFiles); ++i) {
        m_customFiles.append(files.value(QStringLiteral("path_%1").arg(i)));
    }

    QString title;
    QString team;
    QDateTime dateFrom;
    QDateTime dateTo;
    QString logo;
    QString link;
    QString comment;
    readCustomInfoFromDom(exports, title, team, dateFrom, dateTo, logo, link, comment);
    setTitle(title);
    setTeam(team);
    setLogo(logo);
    setLinkPath(link);
    setComment(comment);
    // The texts above are taken over even when empty, but an invalid date leaves the current one
    // in place.
    if (dateFrom.isValid()) {
        setDateFrom(dateFrom.date());
    }
    if (dateTo.isValid()) {
        setDateTo(dateTo.date());
    }
    return true;
}

// Removes the PDF, the batch file, the web folder and the page, in that order. Without an output
// file there is nothing to clean, which counts as success.
bool ElementWeb::cleanProcessed()
{
    const QString output = getOutputFile();
    if (output.isEmpty()) {
        return true;
    }
    const QFileInfo info(output);
    // Only the last suffix is cut off: /p/site.v2.html has the stem /p/site.v2, so the PDF beside
    // it is /p/site.v2.pdf.
    const QString stem = info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
    const QString pdf = stem + QStringLiteral(".pdf");
    const QString bat = stem + QStringLiteral(".bat");
    const QString html = stem + QStringLiteral(".html");
    const QString folder = webFolderPath(html);
    const QStringList roots = ElementPaths::allowedRoots(output);
    // The four paths are checked before the first removal, so one refused path leaves the disk
    // untouched.
    for (const QString &entry : {pdf, bat, html, folder}) {
        if (!ElementPaths::isInside(entry, roots)) {
            qWarning().nospace().noquote() << "ElementWeb::cleanProcessed: outside the project, not removed: " << entry;
            return false;
        }
    }
    if (!removeGeneratedFile(pdf) || !removeGeneratedFile(bat)) {
        return false;
    }
    // Without a page the web folder is left alone, even if one exists under that name.
    const QFileInfo htmlInfo(html);
    if (!htmlInfo.exists() && !htmlInfo.isSymLink()) {
        return true;
    }
    // The folder goes before the page. If it cannot be removed, the page stays, and the next call
    // gets past the test above and tries again.
    if (!qvdefs::removeRecursively(folder, true)) {
        qWarning().nospace().noquote() << "Failed to remove: " << folder;
        return false;
    }
    return removeGeneratedFile(html);
}

void ElementWeb::updateDomElement(QDomElement &node, double version)
{
    qDebug().nospace().noquote() << "ElementWeb::updateDomElement";
    // Only files of version 3.3 kept the PDF beside the page unlisted.
    if (node.isNull() || version != 3.3) {
        return;
    }
    // Calls on a null element return null elements, so a missing "Process" or "FilePath" ends in
    // an empty text and needs no test of its own.
    const QString output =
        node.firstChildElement(QStringLiteral("Process")).firstChildElement(QStringLiteral("FilePath")).text();
    QDomElement pdf = node.firstChildElement(QStringLiteral("Export")).firstChildElement(QStringLiteral("PDF"));
    if (pdf.isNull()) {
        return;
    }
    // A new node has to be created by the document that owns the tree it will be inserted into.
    QDomDocument document = node.ownerDocument();
    QDomElement filePath = document.createElement(QStringLiteral("FilePath"));
    filePath.appendChild(document.createTextNode(qvdefs::changeSuffix(output, QStringLiteral("pdf"))));
    // A QDomElement is a handle to a shared node, so appending here changes the tree of the node
    // passed in.
    pdf.appendChild(filePath);
}

QString ElementWeb::webFolderPath(const QString &htmlFile)
{
    const QFileInfo info(htmlFile);
    // The folder lies beside the page and carries its stem: /p/site.v2.html gives /p/site.v2
    // followed by the suffix. A relative input stays relative; cleanProcessed passes an absolute
    // one.
    return info.path() + QLatin1Char('/') + info.completeBaseName() + qvdefs::WebFolderSuffix;
}
