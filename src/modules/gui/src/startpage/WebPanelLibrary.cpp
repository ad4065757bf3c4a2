#include "startpage/WebPanelLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace webpanel {

namespace {

const char kLibraryFileName[] = "libKelvaneWebPanel.so";

} // namespace

CreateFunction load(const QString &path, QString *error)
{
    // The library stays loaded when the QLibrary goes (only unload() would
    // unload it); loading it again gives the same entry point.
    QLibrary library(path);
    if (!library.load()) {
        if (error) {
            *error = library.errorString();
        }
        return nullptr;
    }
    const auto create = reinterpret_cast<CreateFunction>(library.resolve(kCreateSymbol));
    if (!create && error) {
        *error = QStringLiteral("%1 has no %2").arg(path, QLatin1String(kCreateSymbol));
    }
    return create;
}

CreateFunction loadInstalled(QString *error)
{
    QStringList folders{QCoreApplication::applicationDirPath()};
#ifdef KV_WEBPANEL_BUILD_DIR
    folders << QStringLiteral(KV_WEBPANEL_BUILD_DIR);
#endif
    for (const QString &folder : qAsConst(folders)) {
        const QString path = QDir(folder).filePath(QLatin1String(kLibraryFileName));
        if (QFileInfo::exists(path)) {
            return load(path, error);
        }
    }
    if (error) {
        *error = QStringLiteral("%1 is not beside the program").arg(QLatin1String(kLibraryFileName));
    }
    return nullptr;
}

} // namespace webpanel
