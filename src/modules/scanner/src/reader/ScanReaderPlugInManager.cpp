#include "reader/ScanReaderPlugInManager.h"

#include "reader/ScanSource.h"

#include "app/QuarvindApplication.h"
#include "util/Timing.h"

#include <QDebug>
#include <QDir>
#include <QLibrary>
#include <QPluginLoader>

std::shared_ptr<ScanReaderPlugInManager> ScanReaderPlugInManager::getInstance()
{
    static std::shared_ptr<ScanReaderPlugInManager> instance(new ScanReaderPlugInManager);
    return instance;
}

bool ScanReaderPlugInManager::loadPlugins()
{
    QuarvindApplication *app = QuarvindApplication::application();
    return loadPlugins(app ? app->pluginPath : QString());
}

bool ScanReaderPlugInManager::loadPlugins(const QString &folder)
{
    if (!plugins.isEmpty() || folder.isEmpty()) {
        return false;
    }
    qDebug().noquote() << QStringLiteral(" Directory: ") + folder;
    QString extensions;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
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
        if (ScanSource *source = qobject_cast<ScanSource *>(root)) {
            text += QLatin1Char(' ') + source->getName();
            source->setManager(shared_from_this());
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
    return true;
}

bool ScanReaderPlugInManager::unloadPlugins()
{
    plugins.clear();
    return true;
}
