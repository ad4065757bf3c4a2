#include "DirectForm.h"

#include "IndexRunRecord.h"
#include "RemoveOnThrow.h"
#include "ScanConverter.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace directform {

Outcome convert(const QStringList &inputs, const std::shared_ptr<ScanSourceProperties> &properties,
                const QString &indexPath, const std::atomic<bool> *stop, const Report &report, QStringList *notes)
{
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
    // One run of the index at a time; what a run of it that is gone left is
    // taken back first, or found complete.
    IndexRunRecord record(indexPath);
    QString why;
    switch (record.begin(&why)) {
    case IndexRunRecord::Fresh:
        break;
    case IndexRunRecord::Completed:
        return Outcome::Completed;
    case IndexRunRecord::Busy:
    case IndexRunRecord::Refused:
        qWarning().noquote() << QStringLiteral("ZrdConverter: %1").arg(why);
        removeMadeFolders();
        return Outcome::Refused;
    }
    const QFileInfo index(indexPath);
    if (index.exists() && index.size() > 0) {
        qWarning().noquote() << QStringLiteral("ZrdConverter: %1 exists; name a new scan index")
                                    .arg(QDir::toNativeSeparators(indexPath));
        return Outcome::Refused;
    }
    ScanConverter converter;
    converter.setStop(stop);
    if (!converter.open(inputs, properties)) {
        if (!converter.openError().isEmpty()) {
            qWarning().noquote() << QStringLiteral("ZrdConverter: %1").arg(converter.openError());
        }
        record.discard();
        removeMadeFolders();
        return Outcome::NotOpened;
    }
    QString recordError;
    converter.setBeforeWrite([&record, &recordError](const QString &path) { return record.enterWrite(path, &recordError); });
    converter.setBeforePlace([&record, &recordError](const QString &partial, const QString &container) {
        return record.enterContainer(partial, container, &recordError);
    });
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
        const QString error = result.error.isEmpty() ? recordError : result.error;
        if (!error.isEmpty()) {
            qWarning().noquote() << QStringLiteral("ZrdConverter: %1").arg(error);
        }
        // The record goes before the folders.
        record.discard();
        removeMadeFolders();
        return Outcome::Failed;
    }
    record.keep();
    if (notes) {
        *notes = result.notes;
    }
    return Outcome::Converted;
}

} // namespace directform
