#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class ScanSource;

// Process-wide registry of the scan-reader plug-ins: the shared libraries
// ("*.so") of the application object's plug-in folder. Created and loaded on
// the GUI thread at start-up, only read afterwards, so it takes no lock.
//
// Beside the plug-ins it always holds the program's own scan source, the
// reader of its scan index (".zrdx"): it is found by its extension with or
// without plug-ins, and the import filter lists it as an entry of its own,
// never among the raw scanner formats.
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

    // The program's own source for "zrdx"; otherwise the first plug-in (in
    // load order) that lists exactly this extension (callers pass the suffix
    // in lower case); empty when none.
    std::shared_ptr<ScanSource> getScanSource(const QString &extension) const;

    // File-dialog filters over the readers and over the writers:
    // "All supported (*.a; *.b; );; A Files(*.a);; B Files(*.b)"; the import
    // filter ends with ";; <scan index>(*.zrdx)".
    QString getImportFilter() const;
    QString getExportFilter() const;
    // "*.<ext>" for every reader plug-in's extension, then the image formats.
    QStringList getImportExtensions() const;
    // Whether a writer lists the path's suffix (compared in lower case).
    bool isExportSupported(const QString &filePath) const;

    // Drops every loaded plug-in (the program's own source stays); a plug-in
    // object goes when the last task holding it lets go. Always true.
    bool unloadPlugins();

private:
    ScanReaderPlugInManager();
    QString buildFilter(bool writers) const;

    QList<std::shared_ptr<ScanSource>> plugins;
    std::shared_ptr<ScanSource> indexSource;
};
