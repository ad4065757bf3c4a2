/*
 * Takes the first PDF report settings from the configuration, then copies, prints, writes and
 * reads them for the element that has this mix-in. A node gets two children: the custom info with
 * title, team, dates, logo and comment, and "PDF" with the drawing flags, background and file
 * path. The path argument is the layout file itself; its folder is the base that makes the PDF
 * path relative on writing and absolute again on reading, so both need the matching file.
 */
#include "elements/section/ElementPDFAdapter.h"

#include "config/ConfigFileHandler.h"
#include "defs/Constants.h"
#include "defs/EnumTexts.h"
#include "elements/Element.h"
#include "elements/ElementDomHelpers.h"
#include "elements/ElementPaths.h"
#include "elements/section/SectionSettings.h"
#include "files/FileSystemHelpers.h"

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFileInfo>

ElementPDFAdapter::ElementPDFAdapter()
{
    const std::shared_ptr<ConfigFileHandler> config = ConfigFileHandler::getInstance();
    // The fallbacks here and for the DPI are picked by list position, so reordering PaperFormats
    // or PaperDPIs changes the defaults.
    m_paperFormat = configuredNameIndex(QStringLiteral("PDF-Paperformat"), qvdefs::PaperFormats,
                                        qvdefs::PaperFormats.at(4));
    m_dpi = int(config->getLong(QStringLiteral("PDF-PaperDPI"), qvdefs::PaperDPIs.at(1)));
    m_background = QColor(config->getQString(QStringLiteral("PDF-Background"), QStringLiteral("white")));
    m_logo = config->getQString(QStringLiteral("Web-logo"), QString());
}

void ElementPDFAdapter::clone(std::shared_ptr<Element> target)
{
    // Null for a null target or an element without PDF settings; copying onto itself is skipped as
    // well.
    auto *other = dynamic_cast<ElementPDFAdapter *>(target.get());
    if (!other || other == this) {
        return;
    }
    other->setPdfFilePath(getPdfFilePath());
    other->setDpi(getDpi());
    other->setPaperFormat(getPaperFormat());
    other->setTitle(getTitle());
    other->setTeam(getTeam());
    other->setComment(getComment());
    other->setLogo(getLogo());
    other->setLinkPath(getLinkPath());
    // As they are: dates not set stay today's in the copy too.
    other->m_dateFrom = m_dateFrom;
    other->m_dateTo = m_dateTo;
    other->setBackground(getBackground());
    other->setScaler(isScaler());
    other->setGrid(isGrid());
}

void ElementPDFAdapter::print(bool full)
{
    Q_UNUSED(full);
    qDebug().nospace().noquote() << "PDF Adapter ------------------";
    qDebug().nospace().noquote() << "PDF fpath: " << getPdfFilePath();
    qDebug().nospace().noquote() << "Title    : " << getTitle();
    qDebug().nospace().noquote() << "Team     : " << getTeam();
    qDebug().nospace().noquote() << "Comment  : " << getComment();
    qDebug().nospace().noquote() << "Logo     : " << getLogo();
    qDebug().nospace().noquote() << "DateFrom : " << getDateFrom().toString(Qt::ISODate);
    qDebug().nospace().noquote() << "DateTo   : " << getDateTo().toString(Qt::ISODate);
    qDebug().nospace().noquote() << "PDFScalar: " << qvdefs::bool2QString(isScaler());
    qDebug().nospace().noquote() << "PDFGrid  : " << qvdefs::bool2QString(isGrid());
    qDebug().nospace().noquote() << "PDFBackG : " << getBackground().name(QColor::HexArgb);
    qDebug().nospace().noquote() << "DPI      : " << getDpi();
    qDebug().nospace().noquote() << "Format   : " << getPaperFormat();
}

void ElementPDFAdapter::toDomElement(QDomElement &node, const QString &path)
{
    QDomDocument document = node.ownerDocument();
    QDomElement pdf = document.createElement(QStringLiteral("PDF"));
    pdf.setAttribute(QStringLiteral("scaler"), qvdefs::bool2QString(isScaler()));
    pdf.setAttribute(QStringLiteral("grid"), qvdefs::bool2QString(isGrid()));
    // Stores red, green and blue only; an alpha below 255 does not survive writing and reading.
    pdf.setAttribute(QStringLiteral("background"), getBackground().name(QColor::HexRgb));

    QString file = getPdfFilePath();
    // This class does not derive from Element, so the flag is reached by a cast to the complete
    // object's other base. Without an Element part the path is written relative.
    const auto *element = dynamic_cast<const Element *>(this);
    // An empty path stays empty, which the reader takes as no file. Otherwise, for a layout
    // /p/a.xml, the file /p/out/r.pdf is written as out/r.pdf.
    if (!file.isEmpty() && !(element && element->isAbsolutePath())) {
        file = QDir(QFileInfo(path).absolutePath()).relativeFilePath(file);
    }
    QDomElement filePath = document.createElement(QStringLiteral("FilePath"));
    filePath.appendChild(document.createTextNode(file));
    pdf.appendChild(filePath);

    const QTime midnight(0, 0);
    // Uses the date members instead of the getters, as clone does, so that a date not set is not
    // fixed to today's by saving.
    const QDomElement custom =
        writeCustomInfoToDom(document, getTitle(), getTeam(), QDateTime(m_dateFrom, midnight),
                             QDateTime(m_dateTo, midnight), getLogo(), QString(), getComment());
    node.appendChild(custom);
    node.appendChild(pdf);
}

// Without a "PDF" child the null element yields the attribute fallbacks: scaler on, grid off,
// white background. The result is true in every case, so callers cannot detect missing parts from
// it.
bool ElementPDFAdapter::fromDomElement(const QDomElement &node, const QString &path)
{
    const QDomElement pdf = node.firstChildElement(QStringLiteral("PDF"));
    setScaler(qvdefs::QString2Bool(pdf.attribute(QStringLiteral("scaler"), QStringLiteral("true"))));
    setGrid(qvdefs::QString2Bool(pdf.attribute(QStringLiteral("grid"), QStringLiteral("false"))));
    setBackground(QColor(pdf.attribute(QStringLiteral("background"), QStringLiteral("white"))));

    const QDomElement filePath = pdf.firstChildElement(QStringLiteral("FilePath"));
    // A missing "FilePath" keeps the current path, while an empty one clears it.
    if (!filePath.isNull()) {
        const QString text = filePath.text().trimmed();
        // An empty text names no file; resolving it would name the folder.
        const QString resolved = text.isEmpty() ? QString() : qvdefs::absoluteFilePath(path, text);
        // The check comes after resolving, so it covers absolute texts and those with ".." alike.
        // A refused path is cleared instead of keeping the previous one, and the rest of the node
        // is still read.
        if (resolved.isEmpty() || ElementPaths::isInside(resolved, ElementPaths::allowedRoots(path))) {
            setPdfFilePath(resolved);
        } else {
            qWarning().nospace().noquote() << "ElementPDFAdapter::fromDomElement: PDF path outside the project refused: "
                                           << resolved;
            setPdfFilePath(QString());
        }
    }

    QString title, team, logo, link, comment;
    QDateTime from, to;
    // A failure is only logged. The texts below are then set to whatever the locals hold, empty
    // strings if nothing was filled in.
    if (!readCustomInfoFromDom(node, title, team, from, to, logo, link, comment)) {
        qDebug().nospace().noquote() << "ElementPDFAdapter::fromDomElement"
                                     << "Error: Reading custom elements from Dom";
    }
    setTitle(title);
    setTeam(team);
    // Unlike the texts, an absent or unreadable date does not overwrite the member, so a date not
    // set remains so.
    if (from.date().isValid()) {
        setDateFrom(from.date());
    }
    if (to.date().isValid()) {
        setDateTo(to.date());
    }
    setLogo(logo);
    setComment(comment);
    return true;
}
