/*
 * Streams through the index XML once, adding up the point counts of its Scan elements and noting
 * the edge of a level 0 block, without building a document tree. The outer loop finds a Scan, the
 * inner loop consumes its children, and the result is folded into the caller's summary. Only a
 * pass that reaches the end of the XML without an error sets complete.
 */
#include "lod/LodIndexSummary.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <limits>

bool readLodIndexSummary(const QString &path, qint64 enough, LodIndexSummary &summary, QString *error)
{
    summary = LodIndexSummary();
    const auto fail = [&](const QString &why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return fail(QStringLiteral("cannot open %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    QXmlStreamReader xml(&file);
    // The children of each "Scan" element (a block) of the index.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("Scan")) {
            continue;
        }
        qint64 points = 0;
        double cube = 0.0;
        int level = -1;
        // This returns false at the Scan's own end tag, so a child must be consumed whole, by
        // readElementText or skipCurrentElement, or its end tag would end the loop early.
        while (xml.readNextStartElement()) {
            const QStringRef name = xml.name();
            if (name == QLatin1String("PointCount")) {
                bool ok = false;
                const qint64 n = xml.readElementText().trimmed().toLongLong(&ok);
                points = ok && n > 0 ? n : 0;
            } else if (name == QLatin1String("CubeSize")) {
                bool ok = false;
                const double edge = xml.readElementText().trimmed().toDouble(&ok);
                cube = ok && edge > 0.0 && edge < std::numeric_limits<double>::infinity() ? edge : 0.0;
            } else if (name == QLatin1String("LevelOfDetail")) {
                bool ok = false;
                const int l = xml.readElementText().trimmed().toInt(&ok);
                level = ok ? l : -1;
            } else {
                xml.skipCurrentElement();
            }
        }
        // Compared before adding because signed overflow is undefined; the sum sticks at the
        // largest qint64.
        summary.points = points > std::numeric_limits<qint64>::max() - summary.points
                             ? std::numeric_limits<qint64>::max()
                             : summary.points + points;
        if (level == 0 && cube > 0.0) {
            summary.cubeSize = cube;
        }
        // With enough at 100 and blocks of 60, 40 and 1 points, reading goes on at 100 and stops
        // at 101. cubeSize may still be 0 then, if no level 0 block came earlier.
        if (enough >= 0 && summary.points > enough) {
            return true;
        }
    }
    // atEnd is also true after a parse error, so a truncated file leaves the loop just as a
    // finished one does.
    if (xml.hasError()) {
        return fail(QStringLiteral("the level-of-detail index %1 cannot be read: %2")
                        .arg(QDir::toNativeSeparators(path), xml.errorString()));
    }
    summary.complete = true;
    return true;
}
