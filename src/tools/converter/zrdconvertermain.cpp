// ZrdConverter: converts scan files into scan containers and a scan index,
// either as an import job (started by the program) or by hand.

#include "ConversionJob.h"
#include "ConverterCommandLine.h"
#include "ScanConverter.h"
#include "source/ScanSourceProperties.h"

#include "util/ToolMessages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

int runJob(const ConverterCommandLine &cl)
{
    ConversionJob job;
    const ConversionJob::Load load = job.load(cl.jobPath);
    if (load == ConversionJob::Unreadable) {
        return 1;
    }
    bool ok = false;
    if (load == ConversionJob::Loaded && job.outputFiles().isEmpty()) {
        ScanConverter converter;
        ok = converter.open(job.inputFiles(), job.properties()) &&
             converter.convert(job.positions(), QFileInfo(cl.indexPath).absoluteFilePath()).ok;
    } else if (load == ConversionJob::Loaded) {
        QList<ScanConverter::Item> items;
        for (int i = 0; i < job.outputFiles().size(); ++i) {
            items << ScanConverter::Item{job.inputOf(i), job.positions().at(i), job.outputFiles().at(i)};
        }
        ScanConverter converter;
        ok = converter.open({items.first().input}, job.properties()) &&
             converter.convert(items, QFileInfo(cl.indexPath).absoluteFilePath()).ok;
    }
    const bool written = job.writeExitStatus(ok ? ConversionJob::StatusSuccess : ConversionJob::StatusFailure);
    return ok && written ? 0 : 1;
}

int runDirect(const ConverterCommandLine &cl)
{
    auto properties = std::make_shared<ScanSourceProperties>();
    if (!cl.passwordFile.isEmpty()) {
        QFile file(cl.passwordFile);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "ZrdConverter: can not read the password file\n");
            return 1;
        }
        QByteArray line = file.readLine(4096);
        while (line.endsWith('\n') || line.endsWith('\r')) {
            line.chop(1);
        }
        if (line.isEmpty()) {
            std::fprintf(stderr, "ZrdConverter: the password file holds no password\n");
            return 1;
        }
        properties->insert(QStringLiteral("ssp_zrdcrypto"), QStringLiteral("AES-256"));
        properties->insert(QStringLiteral("ssp_zrdEncrPWD"), QString::fromUtf8(line));
        line.fill('\0');
    }
    const QFileInfo index(cl.indexPath);
    if (index.exists() && index.size() > 0) {
        std::fprintf(stderr, "ZrdConverter: %s exists; name a new scan index\n",
                     QDir::toNativeSeparators(index.absoluteFilePath()).toUtf8().constData());
        return 1;
    }
    QStringList inputs;
    for (const QString &file : cl.scanFiles) {
        inputs << QFileInfo(file).absoluteFilePath();
    }
    ScanConverter converter;
    if (!converter.open(inputs, properties)) {
        return 1;
    }
    // The index's folder is made as needed, as the job form's caller does.
    if (!QDir().mkpath(index.absolutePath())) {
        std::fprintf(stderr, "ZrdConverter: can not create the folder of %s\n",
                     QDir::toNativeSeparators(index.absoluteFilePath()).toUtf8().constData());
        return 1;
    }
    QList<int> positions;
    for (int i = 0; i < converter.scanCount(); ++i) {
        positions << i;
    }
    const ScanConverter::Result result = converter.convert(
        positions, index.absoluteFilePath(), [](int n, int count, const QString &name, const QString &path) {
            std::printf("Scan %d of %d: %s -> %s\n", n, count, name.toUtf8().constData(), path.toUtf8().constData());
            std::fflush(stdout);
        });
    if (!result.ok) {
        return 1;
    }
    std::printf("Scan index: %s\n", index.absoluteFilePath().toUtf8().constData());
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    toolmessages::install();
    const ConverterCommandLine cl = ConverterCommandLine::parse(QCoreApplication::arguments().mid(1));
    toolmessages::setDebugOutput(cl.debug);
    switch (cl.form) {
    case ConverterCommandLine::Help:
        std::printf("%s", ConverterCommandLine::usage().toUtf8().constData());
        return 0;
    case ConverterCommandLine::Job:
        return runJob(cl);
    case ConverterCommandLine::Direct:
        return runDirect(cl);
    case ConverterCommandLine::Invalid:
        break;
    }
    std::fprintf(stderr, "ZrdConverter: %s\n%s", cl.error.toUtf8().constData(),
                 ConverterCommandLine::usage().toUtf8().constData());
    return 1;
}
