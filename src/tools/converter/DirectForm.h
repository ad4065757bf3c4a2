#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class ScanSourceProperties;

// The direct form's conversion: every scan of the scan files into a
// container beside the scan index, then the index; the index's folder is
// made as needed. A run that fails, is stopped or ends by an exception (out
// of memory, on its way to main's message) takes back the folders it made
// that it left empty; the converter takes back its containers. One run of
// an index at a time (IndexRunRecord): a run of it that was killed is taken
// back by the next one, or found complete when it had placed its index.
namespace directform {

enum class Outcome {
    Converted,
    Completed, // by a run of the index that was killed after placing it
    NotOpened,
    NoFolder,
    Refused,   // another live run, an existing index or an unusable record (logged)
    Failed,
};

// Line by line progress: "Scan <n> of <count>: <name> -> <container>".
using Report = std::function<void(const QString &line)>;

// Converts inputs (absolute paths) into the scan index at indexPath
// (absolute); stop, when given, is asked between blocks. On Converted,
// notes holds what the user should know of the conversion.
Outcome convert(const QStringList &inputs, const std::shared_ptr<ScanSourceProperties> &properties,
                const QString &indexPath, const std::atomic<bool> *stop, const Report &report, QStringList *notes);

} // namespace directform
