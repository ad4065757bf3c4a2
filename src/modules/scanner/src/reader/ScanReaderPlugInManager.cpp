/*
 * Finds the plug-in libraries of a folder, keeps their ScanSource objects in one list and answers
 * lookups by file extension from it. loadPlugins fills the list once. After that, getScanSource,
 * the filter builders and isExportSupported walk it in load order and ask each object for its
 * extensions and its reader or writer role. The index source stands outside the list, so loading
 * and unloading leave it alone and it needs separate handling wherever it should appear. Lookups
 * made before loadPlugins find only the index source.
 */
#include "reader/ScanReaderPlugInManager.h"

#include "reader/ScanSource.h"

#include "app/QuarvindApplication.h"
#include "defs/Constants.h"
#include "util/Timing.h"
#include "zrdx/ZRDxSource.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QPluginLoader>

// The index source is created with the manager, so getScanSource can dereference it without a null
// check.
ScanReaderPlugInManager::ScanReaderPlugInManager() : indexSource(std::make_shared<ZRDxSource>()) {}

std::shared_ptr<ScanReaderPlugInManager> ScanReaderPlugInManager::getInstance()
{
    // C++ runs the initializer of a local static once, even when several threads arrive together.
    // The plain new is needed because std::make_shared cannot reach the private constructor. The
    // manager must be owned by a shared_ptr, or shared_from_this() in loadPlugins would throw.
    static std::shared_ptr<ScanReaderPlugInManager> instance = [] {
        std::shared_ptr<ScanReaderPlugInManager> created(new ScanReaderPlugInManager);
        qDebug().noquote() << QStringLiteral("---> Create ScanReaderPlugInManager Instance: ")
                                  + QStringLiteral("0x%1").arg(quintptr(created.get()), 0, 16);
        return created;
    }();
    return instance;
}

bool ScanReaderPlugInManager::loadPlugins()
{
    QuarvindApplication *app = QuarvindApplication::application();
    // Without an application object the folder is an empty string, which the overload below turns
    // down with false.
    return loadPlugins(app ? app->pluginPath : QString());
}

bool ScanReaderPlugInManager::loadPlugins(const QString &folder)
{
    // A filled list blocks a second load, which would append the same plug-ins again. A run that
    // found no plug-in leaves the list empty, so another call searches again.
    if (!plugins.isEmpty() || folder.isEmpty()) {
        return false;
    }
    qDebug().noquote() << QStringLiteral(" Directory: ") + folder;
    QString extensions;
    // Shared libraries only; name order keeps the load order (and so the
    // winner of an extension two plug-ins share) the same on every start.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        // isLibrary judges by the file name's suffix alone. Whether the file really is a plug-in
        // shows only when the loader tries it.
        if (!QLibrary::isLibrary(file.fileName())) {
            continue;
        }
        TicTocHelper timer{QString()};
        QString text;
        QPluginLoader loader(file.absoluteFilePath());
        QObject *root = loader.instance();
        if (!root) {
            text = QStringLiteral("**** Dll FileName: ") + file.fileName()
                   + QStringLiteral(" ... ERROR: not a valid plugin ") + loader.errorString();
            timer.setText(text);
            continue;
        }
        text = QStringLiteral("**** Dll FileName: ") + file.fileName();
        // The cast works through the interface id declared with Q_DECLARE_INTERFACE, so a Qt
        // plug-in built for some other interface gives null here and is just logged.
        if (ScanSource *source = qobject_cast<ScanSource *>(root)) {
            text += QLatin1Char(' ') + source->getName();
            source->setManager(shared_from_this());
            // The library stays loaded when the loader goes; the object is
            // ours from here and is deleted through ScanSource's destructor.
            std::shared_ptr<ScanSource> owned(source);
            plugins.append(owned);
            if (owned->isReader()) {
                for (const QString &ext : owned->getExtensions()) {
                    extensions += ext + QLatin1Char(' ');
                }
            }
        } else {
            text += QStringLiteral(" ... Not a ScanSource PlugIn");
        }
        timer.setText(text);
    }
    qDebug().noquote() << QStringLiteral("LoadReaderPlugIn Extensions: ") + extensions;
    // True means that the folder was searched, not that a plug-in was found. Callers that need to
    // know have to look for a source.
    return true;
}

std::shared_ptr<ScanSource> ScanReaderPlugInManager::getScanSource(const QString &extension) const
{
    // The index source is asked first, so a plug-in that also lists "zrdx" is never returned for
    // it. The comparison is case-sensitive: "LAS" does not find a plug-in that lists "las".
    if (indexSource->getExtensions().contains(extension, Qt::CaseSensitive)) {
        return indexSource;
    }
    // This only logs a hint. The loop then has nothing to visit and the result is an empty
    // pointer, which callers must check for.
    if (plugins.isEmpty()) {
        qDebug().noquote() << QStringLiteral(
            "ScanReaderPlugInManager: No Plugins loaded. Please load plugins before using the Manager");
    }
    for (const std::shared_ptr<ScanSource> &plugin : plugins) {
        if (plugin->getExtensions().contains(extension, Qt::CaseSensitive)) {
            return plugin;
        }
    }
    return std::shared_ptr<ScanSource>();
}

// Builds two strings side by side: the joint pattern list and the separate entries. One reader "A
// Files" with extensions a and b gives "All supported (*.a; *.b; );; A Files(*.a *.b)", followed
// by the entry of the scan index. With writers true that last entry is left out.
QString ScanReaderPlugInManager::buildFilter(bool writers) const
{
    QString all = QCoreApplication::translate("ScanReaderPlugInManager", "All supported")
                  + QStringLiteral(" (");
    QString single;
    for (const std::shared_ptr<ScanSource> &plugin : plugins) {
        if (!(writers ? plugin->isWriter() : plugin->isReader())) {
            continue;
        }
        const QStringList exts = plugin->getExtensions();
        // An entry without patterns would read "A Files()", so a plug-in that lists no extensions
        // is passed over.
        if (exts.isEmpty()) {
            continue;
        }
        QStringList patterns;
        for (const QString &ext : exts) {
            all += QStringLiteral("*.%1; ").arg(ext);
            patterns << QStringLiteral("*.%1").arg(ext);
        }
        single += QStringLiteral(";; ") + plugin->getDescription() + QLatin1Char('(')
                  + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    if (!writers) {
        // The program's own index is no raw scanner format: its own entry only.
        QStringList patterns;
        for (const QString &ext : indexSource->getExtensions()) {
            patterns << QStringLiteral("*.%1").arg(ext);
        }
        single += QStringLiteral(";; ") + indexSource->getDescription() + QLatin1Char('(')
                  + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return all + QLatin1Char(')') + single;
}

QString ScanReaderPlugInManager::getImportFilter() const
{
    return buildFilter(false);
}

QString ScanReaderPlugInManager::getExportFilter() const
{
    return buildFilter(true);
}

// The index source is not consulted here, so "*.zrdx" is missing from this list although the
// import filter offers it.
QStringList ScanReaderPlugInManager::getImportExtensions() const
{
    QStringList patterns;
    for (const std::shared_ptr<ScanSource> &plugin : plugins) {
        if (!plugin->isReader()) {
            continue;
        }
        for (const QString &ext : plugin->getExtensions()) {
            patterns << QStringLiteral("*.") + ext;
        }
    }
    // The first entry of the image list is the "*" of "all files".
    for (const QString &suffix : qvdefs::ImageFormatSuffixes.mid(1)) {
        patterns << QStringLiteral("*.") + suffix;
    }
    return patterns;
}

bool ScanReaderPlugInManager::isExportSupported(const QString &filePath) const
{
    // suffix() takes the part after the last dot: "/out/Cloud.LAS" gives "las" and "a.b.xyz" gives
    // "xyz". Both sides are lowered, so this check is more tolerant than getScanSource.
    const QString suffix = QFileInfo(filePath).suffix().toLower();
    for (const std::shared_ptr<ScanSource> &plugin : plugins) {
        if (!plugin->isWriter()) {
            continue;
        }
        for (const QString &ext : plugin->getExtensions()) {
            if (ext.toLower() == suffix) {
                return true;
            }
        }
    }
    return false;
}

bool ScanReaderPlugInManager::unloadPlugins()
{
    // Only the list's references are dropped; a source that is still held elsewhere lives on. The
    // empty list also lets loadPlugins run again.
    plugins.clear();
    return true;
}
