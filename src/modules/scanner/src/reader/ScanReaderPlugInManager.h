#pragma once

#include <QList>
#include <QString>

#include <memory>

class ScanSource;

// Process-wide registry of the scan-reader plug-ins (shared libraries in the
// application object's plug-in folder).
class ScanReaderPlugInManager : public std::enable_shared_from_this<ScanReaderPlugInManager>
{
public:
    static std::shared_ptr<ScanReaderPlugInManager> getInstance();

    // Loads every plug-in of the application's plug-in folder. False at once
    // when plug-ins are loaded already or the folder path is empty.
    bool loadPlugins();
    // The same for a given folder.
    bool loadPlugins(const QString &folder);

    // Drops every loaded plug-in; always true.
    bool unloadPlugins();

private:
    QList<std::shared_ptr<ScanSource>> plugins;
};
