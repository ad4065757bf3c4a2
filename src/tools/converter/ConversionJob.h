#pragma once

#include <QDomDocument>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class ScanSourceProperties;

// The import's job file (".qvxml"): root "ZRDXConvert" with
// "scanproperties" (each "ssp_" key as the hex of its value streamed as
// QVariant by a default QDataStream), "InputFiles" (one "File" per input),
// "ScanIndices" (positions in the inputs' scan list, blank-separated) and
// "ExitStatus" ("6" until the converter writes its final value).
//
// The import dock's form adds "OutputFiles" (one "File" per scan): scan i is
// the one at position i of "ScanIndices" inside input file i alone (a
// single input file serves every scan, as for a workspace) and becomes the
// container of output file i.
class ConversionJob
{
public:
    enum Load {
        Loaded,
        Unreadable,   // missing or not XML: left untouched
        Invalid,      // XML but no usable job: status 2 is written
    };

    Load load(const QString &path);

    const QStringList &inputFiles() const { return inputs; }
    const QList<int> &positions() const { return scanPositions; }
    // The dock's form: one entry per scan, else empty.
    const QStringList &outputFiles() const { return outputs; }
    // Input file of the dock form's scan i.
    QString inputOf(int i) const { return inputs.value(inputs.size() == 1 ? 0 : i); }
    // Defaults of ScanSourceProperties overwritten by the job's values.
    std::shared_ptr<ScanSourceProperties> properties() const { return props; }

    // Rewrites "ExitStatus" through a temporary file; the file's permission
    // bits stay as they were.
    bool writeExitStatus(int status);

    static constexpr int StatusSuccess = 0;
    static constexpr int StatusFailure = 2;

private:
    QString filePath;
    QDomDocument document;
    QStringList inputs;
    QStringList outputs;
    QList<int> scanPositions;
    std::shared_ptr<ScanSourceProperties> props;
};
