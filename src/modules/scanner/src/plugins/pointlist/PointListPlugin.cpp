/*
 * Makes the inline PointListSource loadable as a Qt plug-in; the parsing and block reading are
 * inherited, and only the plug-in's self-description is added here.
 */
#include "PointListSource.h"

#include <QObject>

// Reader of plain-text point lists (".ptl").
class PointListPlugin : public QObject, public PointListSource
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ScanSource_iid)
    Q_INTERFACES(ScanSource)

public:
    bool isReader() override { return true; }
    QString getDescription() override { return QStringLiteral("Point List Files"); }
    QStringList getExtensions() override { return {QStringLiteral("ptl")}; }
};

#include "PointListPlugin.moc"
