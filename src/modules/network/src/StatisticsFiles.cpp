// The month files of the usage statistics: names, lookup and creation,
// listing, reading back and the month roll-over test.
#include "StatisticsHandler.h"

#include "files/XmlFiles.h"

#include <QDebug>
#include <QDir>
#include <QDomImplementation>
#include <QFile>

namespace {

const QString kStatsExtension = QStringLiteral("stats");

} // namespace

QDomDocument StatisticsHandler::createFrame()
{
    QDomImplementation implementation;
    QDomDocument document(implementation.createDocumentType(QStringLiteral("Statistics"), QString(), QString()));
    document.appendChild(
        document.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"utf-8\"")));
    QDomElement root = document.createElement(QStringLiteral("Statistics"));
    root.setAttribute(QStringLiteral("version"), 1);
    document.appendChild(root);
    return document;
}

void StatisticsHandler::checkStatisticsFolder()
{
    if (env.statisticsPath.isEmpty()) {
        return;
    }
    // One level only: a missing data folder is not created here.
    const QFileInfo folder(env.statisticsPath);
    QDir parent(folder.absolutePath());
    if (parent.exists() && !parent.exists(folder.fileName())) {
        parent.mkdir(folder.fileName());
    }
}

QString StatisticsHandler::getStatisticFileOfTheMonth(int n, QDate month, QString suffix)
{
    if (env.statisticsPath.isEmpty()) {
        return QString();
    }
    QString name = QString::number(n) + QLatin1Char('_') + month.toString(QStringLiteral("MMyyyy"));
    if (!suffix.isEmpty()) {
        name += QLatin1Char('_') + suffix;
    }
    name += QStringLiteral(".stats");
    const QString path = statisticsFolder.absoluteFilePath() + QLatin1Char('/') + name;
    if (QFileInfo::exists(path)) {
        return QFileInfo(path).absoluteFilePath();
    }
    qDebug() << "This month file does not exist yet";
    QDomDocument frame = createFrame();
    if (!qvdefs::saveDomToFile(frame, path, 2)) {
        qWarning().noquote() << "Creating new xml for statistics failed: " << name;
        return QString();
    }
    return QFileInfo(path).absoluteFilePath();
}

QStringList StatisticsHandler::getStatisticFiles(int mode)
{
    QStringList selected;
    if (env.statisticsPath.isEmpty()) {
        return selected;
    }
    checkStatisticsFolder();
    const QDir folder(statisticsFolder.absoluteFilePath());
    const QFileInfoList entries =
        folder.entryInfoList(QDir::Files | QDir::Readable | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.suffix().toLower() != kStatsExtension) {
            continue;
        }
        const int parts = entry.completeBaseName().split(QLatin1Char('_')).size();
        bool keep = false;
        switch (mode) {
        case 0:
            keep = parts == 2 || parts == 3;
            break;
        case 2:
            keep = parts == 3;
            break;
        case 3:
            if (parts == 2) {
                int n = 0;
                QDate month;
                QString suffix;
                keep = splitStr2Components(entry.fileName(), n, month, suffix) && isNewMonth(month);
            }
            break;
        default:
            break;
        }
        if (keep) {
            selected.append(entry.fileName());
        }
    }
    return selected;
}

bool StatisticsHandler::splitStr2Components(QString name, int &n, QDate &month, QString &suffix)
{
    const QStringList parts = name.split(QLatin1Char('.')).first().split(QLatin1Char('_'));
    if (parts.size() < 2) {
        qWarning().noquote() << "StatisticsHandler::splitStr2Components"
                             << "Faild to parse: " << name;
        return false;
    }
    bool numberRead = false;
    n = parts.at(0).toInt(&numberRead, 10);
    const QString &monthPart = parts.at(1);
    bool yearRead = false;
    bool monthRead = false;
    const int year = monthPart.right(4).toInt(&yearRead, 10);
    const int monthNumber = monthPart.left(2).toInt(&monthRead, 10);
    month = QDate(year, monthNumber, 1);
    suffix = parts.size() == 3 ? parts.at(2) : QString();
    if (numberRead && yearRead && monthRead && month.isValid()) {
        return true;
    }
    qWarning().noquote() << "StatisticsHandler::splitStr2Components"
                         << "Faild to parse: " << name;
    return false;
}

bool StatisticsHandler::isNewMonth(QDate date)
{
    const QDate today = currentDate();
    bool ownMonth = false;
    if (date.isNull() || !date.isValid()) {
        date = monthDate;
        ownMonth = true;
    }
    if (date.year() * 100 + date.month() >= today.year() * 100 + today.month()) {
        return false;
    }
    if (ownMonth) {
        qDebug() << "StatisticsHandler::isNewMonth"
                 << "Is true. Create new file.";
        monthDate = today;
    }
    return true;
}

QDomDocument StatisticsHandler::loadSTATXMLFile(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Error: Can not open statistics file";
        return QDomDocument();
    }
    QDomDocument document;
    const bool parsed = document.setContent(&file, false);
    const QDomElement root = document.documentElement();
    if (parsed && root.tagName() == QLatin1String("Statistics")
        && !root.attribute(QStringLiteral("version")).isEmpty()) {
        return document;
    }
    qDebug() << "StatisticsHandler::loadSTATXMLFile"
             << "Error: Could not set XML Content, currupt file ";
    return createFrame();
}
