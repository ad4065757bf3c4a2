#include "DirectForm.h"

#include "RemoveOnThrow.h"
#include "ScanConverter.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace directform {

Outcome convert(const QStringList &inputs, const std::shared_ptr<ScanSourceProperties> &properties,
                const QString &indexPath, const std::atomic<bool> *stop, const Report &report, QStringList *notes)
{
    ScanConverter converter;
    converter.setStop(stop);
    if (!converter.open(inputs, properties)) {
        if (!converter.openError().isEmpty()) {
            qWarning().noquote() << QStringLiteral("ZrdConverter: %1").arg(converter.openError());
        }
        return Outcome::NotOpened;
    }
    // The index's folder is made as needed, as the job form's caller does;
    // a failed run takes back the folders it made that it left empty.
    const QString folder = QFileInfo(indexPath).absolutePath();
    QStringList madeFolders; // deepest first
    for (QString at = folder; !QFileInfo::exists(at);) {
        madeFolders << at;
        const QString parent = QFileInfo(at).path();
        if (parent == at) {
            break;
        }
        at = parent;
    }
    const auto removeMadeFolders = [&madeFolders] {
        for (const QString &made : madeFolders) {
            QDir().rmdir(made);
        }
    };
    // So does a run that ends by an exception (out of memory), on its way
    // to main's message.
    const RemoveOnThrow removeOnThrow(removeMadeFolders);
    if (!QDir().mkpath(folder)) {
        removeMadeFolders();
        return Outcome::NoFolder;
    }
    QList<int> positions;
    for (int i = 0; i < converter.scanCount(); ++i) {
        positions << i;
    }
    const ScanConverter::Result result =
        converter.convert(positions, indexPath, [&report](int n, int count, const QString &name, const QString &path) {
            if (report) {
                report(QStringLiteral("Scan %1 of %2: %3 -> %4").arg(n).arg(count).arg(name, path));
            }
        });
    if (!result.ok) {
        if (!result.error.isEmpty()) {
            qWarning().noquote() << QStringLiteral("ZrdConverter: %1").arg(result.error);
        }
        removeMadeFolders();
        return Outcome::Failed;
    }
    if (notes) {
        *notes = result.notes;
    }
    return Outcome::Converted;
}

} // namespace directform
