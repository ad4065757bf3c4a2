#pragma once

#include "index/ZRDxBase.h"

namespace zrd {

// The scan index the system instantiates: the status flags and the
// maintenance of a project's index (removing, renaming, repairing and
// checking scans, folding the project motion into the scans). Shared between
// its users through std::shared_ptr.
class ZRDx : public ZRDxBase
{
public:
    explicit ZRDx(const QString &filePath = QString());
    ~ZRDx() override;

    // STATUS_* flags: at most one of registered, extern, origin and virtual,
    // plus STATUS_DISABLED.
    int getStatus(qint64 id) override;
    void setStatus(qint64 id, int flags);

    // Removes the scan's entry; with deleteFiles also its container, chunk
    // index and preview when they lie inside the index folder.
    bool removeScan(qint64 id, bool deleteFiles);
    // Renames the container file (beside the current one) with its chunk
    // index and the scan, then saves the index. Refuses names in use and
    // existing target files; when the save fails, everything is renamed back
    // and false returned.
    bool renameScan(qint64 id, QString newName, QString newFileName);
    // Removes entries whose container vanished and second entries of one
    // container; renames scans whose name is taken. Returns the names found.
    QStringList repair();
    // False for two scans of one name, a missing container, or (with
    // openContainers) a container that does not open.
    bool checkIntegrity(bool openContainers);
    static bool checkIntegrity(const QString &filePath, bool openContainers);
    QStringList getMissingFiles(bool names);
    bool applyProjectMotion();
    bool isRegistered();
    bool isExternRegistration(bool markDone);
};

} // namespace zrd
