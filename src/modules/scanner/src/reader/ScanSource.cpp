#include "reader/ScanSource.h"

#include <QStringList>

QString ScanSource::getScanSourceTypeName(int type)
{
    // Index = kind; project files hold these texts, so they never change.
    static const QStringList names = {
        QStringLiteral("none"),       QStringLiteral("faro"),         QStringLiteral("ptx"),
        QStringLiteral("ptg"),        QStringLiteral("riegl"),        QStringLiteral("las"),
        QStringLiteral("e57"),        QStringLiteral("zf"),           QStringLiteral("ipcwrapper"),
        QStringLiteral("xyz"),        QStringLiteral("Sim"),          QStringLiteral("Kvo"),
        QStringLiteral("Zrdx"),       QStringLiteral("Mpc"),          QStringLiteral("Pcd"),
        QStringLiteral("vtk"),        QStringLiteral("mesh"),         QStringLiteral("dotProduct"),
        QStringLiteral("Rcp"),        QStringLiteral("Potree"),       QStringLiteral("Surestar"),
        QStringLiteral("GeoTiff"),    QStringLiteral("Esri"),         QStringLiteral("ply"),
        QStringLiteral("CloudCompare"), QStringLiteral("Image"),      QStringLiteral("topcon"),
        QStringLiteral("SEMA"),       QStringLiteral("PointTools"),   QStringLiteral("Artec"),
    };
    if (type < 0 || type >= names.size()) {
        return QStringLiteral("UNKNOWN");
    }
    return names.at(type);
}
