// libFuzzer target for the converter's job file reader: the input is a
// ".qvxml" job. It is loaded (XML, the streamed "scanproperties" values,
// input files and scan positions) and, when it is a job, its exit status is
// rewritten and the file must load again. Any crash, sanitizer report or
// hang is a bug.
//
// Seeds: KV_FUZZ_SEEDS=<folder> writes a few valid jobs there on start.

#include "FuzzSupport.h"
#include "ConversionJob.h"
#include "source/ScanSourceProperties.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using fuzzsupport::writeFile;

QTemporaryDir *workDir = nullptr;

QByteArray seedJob(const QByteArray &extra)
{
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction("xml", "version=\"1.0\" encoding=\"utf-8\""));
    doc.appendChild(doc.implementation().createDocumentType("QVZRDXFile", QString(), QString()));
    QDomElement root = doc.createElement("ZRDXConvert");
    doc.appendChild(root);
    ScanSourceProperties props;
    props.insert("ssp_zrdEncrPWD", QStringLiteral("pw"));
    root.appendChild(props.toXMLElement(doc, ScanSourceProperties::WithSecrets));
    QByteArray text = doc.toByteArray(2);
    text.replace("</ZRDXConvert>", "  <InputFiles>\n    <File>C:\\Data\\A.PTX</File>\n  </InputFiles>\n" + extra +
                                       "  <ExitStatus>6</ExitStatus>\n</ZRDXConvert>");
    return text;
}

void writeSeeds(const QString &dir)
{
    writeFile(dir + "/seed0.qvxml", seedJob("  <ScanIndices>0 3 1 </ScanIndices>\n"));
    writeFile(dir + "/seed1.qvxml", seedJob("  <OutputFiles><File>/p/a.zrd</File></OutputFiles>\n"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    workDir = fuzzsupport::start(argc, argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = workDir->path() + "/job.qvxml";
    writeFile(path, QByteArray(reinterpret_cast<const char *>(data), int(size)));
    ConversionJob job;
    const ConversionJob::Load load = job.load(path);
    if (load == ConversionJob::Unreadable) {
        return 0;
    }
    if (load == ConversionJob::Loaded) {
        job.properties()->value(QStringLiteral("ssp_maxerror")).toDouble();
    }
    if (!job.writeExitStatus(ConversionJob::StatusFailure)) {
        std::abort();
    }
    ConversionJob again;
    if (again.load(path) == ConversionJob::Unreadable) {
        std::fprintf(stderr, "a rewritten job does not load again\n");
        std::abort();
    }
    return 0;
}
