#include "PointListSource.h"

#include <QObject>

// Exporter of point lists as ".csv" and ".ptl"; it reads nothing, so it takes
// no part in the import filter.
class PointListWriterPlugin : public QObject, public PointListSource
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ScanSource_iid)
    Q_INTERFACES(ScanSource)

public:
    bool isReader() override { return false; }
    bool isWriter() override { return true; }
    QString getName() override { return QStringLiteral("PointListWriter"); }
    QString getDescription() override { return QStringLiteral("Point List Export"); }
    QStringList getExtensions() override { return {QStringLiteral("csv"), QStringLiteral("ptl")}; }
};

#include "PointListWriterPlugin.moc"
