#include "ptx/PtxSource.h"

#include <QObject>

// Reader plug-in of PTX files (".ptx").
class PtxPlugin : public QObject, public PtxSource
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ScanSource_iid)
    Q_INTERFACES(ScanSource)
};

#include "PtxPlugin.moc"
