#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class ScanSource;

// Process-wide registry of the scan-reader plug-ins: the shared libraries
// ("*.so") of the application object's plug-in folder. Created and loaded on
// the GUI thread at start-up, only read afterwards, so it takes no lock.
class ScanReaderPlugInManager : public std::enable_shared_from_this<ScanReaderPlugInManager>
{
public:
    static std::shared_ptr<ScanReaderPlugInManager> getInstance();

    // Loads every plug-in of the application's plug-in folder. False at once
    // when plug-ins are loaded already or the folder path is empty; files
    // that are no plug-in are logged and skipped.
    bool loadPlugins();
    // The same for a given folder.
    bool loadPlugins(const QString &folder);

    // The first plug-in (in load order) that lists exactly this extension
    // (callers pass the suffix in lower case); empty when none.
    std::shared_ptr<ScanSource> getScanSource(const QString &extension) const;

    // File-dialog filters over the readers and over the writers:
    // "All supported (*.a; *.b; );; A Files(*.a);; B Files(*.b)".
    QString getImportFilter() const;
    QString getExportFilter() const;
    // "*.<ext>" for every reader extension, then the image formats.
    QStringList getImportExtensions() const;
    // Whether a writer lists the path's suffix (compared in lower case).
    bool isExportSupported(const QString &filePath) const;

    // Drops every loaded plug-in; a plug-in object goes when the last task
    // holding it lets go. Always true.
    bool unloadPlugins();

private:
    ScanReaderPlugInManager();
    QString buildFilter(bool writers) const;

    QList<std::shared_ptr<ScanSource>> plugins;
};
