#include "elements/ElementDomHelpers.h"

#include "files/XmlFiles.h"
#include "matrix/MatText.h"

#include <QDomNodeList>
#include <QFileInfo>

namespace {

void appendTextChild(QDomDocument &document, QDomElement &parent, const QString &tag, const QString &text)
{
    QDomElement child = document.createElement(tag);
    child.appendChild(document.createTextNode(text));
    parent.appendChild(child);
}

QString childText(const QDomElement &parent, const QString &tag)
{
    return parent.firstChildElement(tag).text();
}

} // namespace

QDomElement writeHomPoint2dToDom(QDomDocument &document, const QString &tag, double x, double y)
{
    cv::Mat_<double> point(3, 1);
    point(0) = x;
    point(1) = y;
    point(2) = 1.0;
    return writeMatToDom(document, tag, point);
}

int writePoint3dListToDom(QDomDocument &document, QDomNode parent, const QList<cv::Mat> &points)
{
    int written = 0;
    for (int i = 0; i < points.size(); ++i) {
        QDomElement node = document.createElement(QStringLiteral("Point3d"));
        node.setAttribute(QStringLiteral("id"), i);
        node.appendChild(document.createTextNode(cv::mat2QString(points.at(i))));
        parent.appendChild(node);
        ++written;
    }
    return written;
}

int readPoint3dListFromDom(const QDomElement &element, QList<cv::Mat> &points)
{
    const QDomNodeList nodes = element.elementsByTagName(QStringLiteral("Point3d"));
    for (int i = 0; i < nodes.size(); ++i) {
        points.append(qvdefs::parseMat(nodes.at(i).toElement()));
    }
    return points.size();
}

QDomElement writeCustomInfoToDom(QDomDocument &document, const QString &title, const QString &team,
                                 const QDateTime &dateFrom, const QDateTime &dateTo, const QString &logoFile,
                                 const QString &link, const QString &comment)
{
    QDomElement custom = document.createElement(QStringLiteral("custom"));
    if (!title.isEmpty()) {
        appendTextChild(document, custom, QStringLiteral("title"), title);
    }
    if (!team.isEmpty()) {
        appendTextChild(document, custom, QStringLiteral("team"), team);
    }
    if (dateFrom.isValid()) {
        appendTextChild(document, custom, QStringLiteral("datefrom"), dateFrom.toUTC().toString(Qt::ISODate));
    }
    if (dateTo.date().isValid()) {
        appendTextChild(document, custom, QStringLiteral("dateto"), dateTo.toUTC().toString(Qt::ISODate));
    }
    if (!logoFile.isEmpty()) {
        QDomElement logo = document.createElement(QStringLiteral("LogoFilePath"));
        logo.setAttribute(QStringLiteral("type"), QStringLiteral("image"));
        logo.setAttribute(QStringLiteral("relative"), QStringLiteral("false"));
        logo.appendChild(document.createTextNode(logoFile));
        custom.appendChild(logo);
    }
    if (!link.isEmpty()) {
        appendTextChild(document, custom, QStringLiteral("LinkPath"), link);
    }
    if (!comment.isEmpty()) {
        QString escaped = comment;
        escaped.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        appendTextChild(document, custom, QStringLiteral("comment"), escaped);
    }
    return custom;
}

bool readCustomInfoFromDom(const QDomNode &node, QString &title, QString &team, QDateTime &dateFrom,
                           QDateTime &dateTo, QString &logoFile, QString &link, QString &comment)
{
    const QDomElement custom = node.firstChildElement(QStringLiteral("custom"));
    title = childText(custom, QStringLiteral("title"));
    team = childText(custom, QStringLiteral("team"));
    dateFrom = QDateTime::fromString(childText(custom, QStringLiteral("datefrom")), Qt::ISODate).toLocalTime();
    dateTo = QDateTime::fromString(childText(custom, QStringLiteral("dateto")), Qt::ISODate).toLocalTime();
    logoFile = childText(custom, QStringLiteral("LogoFilePath"));
    if (!logoFile.isEmpty() && !QFileInfo(logoFile).isFile()) {
        logoFile.clear();
    }
    link = childText(custom, QStringLiteral("LinkPath"));
    comment = childText(custom, QStringLiteral("comment"));
    comment.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    return true;
}
