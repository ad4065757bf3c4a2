#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtPlugin>

#include <memory>

class ScanReaderPlugInManager;

// Interface of the scan-reader plug-ins: each plug-in library's root
// component derives from it and declares the interface id below. The program
// holds one object per library through a shared pointer.
class ScanSource
{
public:
    virtual ~ScanSource() = default;

    // Called once right after loading, with the manager itself.
    virtual void setManager(std::shared_ptr<ScanReaderPlugInManager> manager) = 0;
    // True when the plug-in imports scans.
    virtual bool isReader() = 0;
    // Prepares the source for reading; called again when a task releases it.
    virtual void start() = 0;
    // File extensions, lower case, without dot.
    virtual QStringList getExtensions() = 0;
    // Plug-in name, logged when it is loaded.
    virtual QString getName() = 0;

    // Name of a scan source kind 0..29 ("Zrdx" for 12, the scan index), as
    // project files store it; "UNKNOWN" for any other value.
    static QString getScanSourceTypeName(int type);
};

#define ScanSource_iid "com.quarvind.Plugin.ScanSource/1.0"
Q_DECLARE_INTERFACE(ScanSource, ScanSource_iid)
