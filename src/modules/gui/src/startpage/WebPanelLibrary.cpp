#include "startpage/WebPanelLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>

#include <memory>

namespace webpanel {

QString libraryFileName()
{
    return QStringLiteral("libKelvaneWebPanel.so");
}

CreateFunction load(const QString &path, QString *error)
{
    // Each library is loaded once and stays loaded for the rest of the
    // process, so its QLibrary is never deleted.
    static QMutex mutex;
    static QHash<QString, CreateFunction> loaded;
    QMutexLocker lock(&mutex);
    if (const CreateFunction known = loaded.value(path)) {
        return known;
    }
    auto library = std::make_unique<QLibrary>(path);
    if (!library->load()) {
        if (error) {
            *error = library->errorString();
        }
        return nullptr;
    }
    const auto create = reinterpret_cast<CreateFunction>(library->resolve(kCreateSymbol));
    if (!create) {
        if (error) {
            *error = QStringLiteral("%1 has no %2").arg(path, QLatin1String(kCreateSymbol));
        }
        library->unload();
        return nullptr;
    }
    loaded.insert(path, create);
    library.release();
    return create;
}

CreateFunction loadInstalled(QString *error)
{
    QStringList folders{QCoreApplication::applicationDirPath()};
#ifdef KV_WEBPANEL_BUILD_DIR
    folders << QStringLiteral(KV_WEBPANEL_BUILD_DIR);
#endif
    for (const QString &folder : qAsConst(folders)) {
        const QString path = QDir(folder).filePath(libraryFileName());
        if (QFileInfo::exists(path)) {
            return load(path, error);
        }
    }
    if (error) {
        *error = QStringLiteral("%1 is not beside the program").arg(libraryFileName());
    }
    return nullptr;
}

} // namespace webpanel
