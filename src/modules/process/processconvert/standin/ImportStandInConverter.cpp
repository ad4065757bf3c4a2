// A stand-in for the scan converter, for the import helper's tests. It takes
// the converter's command line (-i <job in Base64> -o <index in Base64>) and
// does what the base name of the job's first input file says:
//
//   ok          writes an empty scan index and exit status 0
//   crash-once  ends abnormally at its first start (leaving "<index>.started"),
//               then behaves like ok
//   fail        writes exit status 2
//   crash       ends abnormally without touching anything
//   hang        waits (up to a minute) until it is killed
//   missing     writes a scan index that lists one scan per output file,
//               named after it, without writing the containers
//
// Every start appends a line to "<index>.seen": the job file's permission
// bits in octal and the job file's path.

#include "index/ZRDx.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <cstdlib>
#include <sys/stat.h>

namespace {

QString argumentAfter(const QStringList &args, const QString &option)
{
    const int i = args.indexOf(option);
    return i >= 0 && i + 1 < args.size() ? QString::fromUtf8(QByteArray::fromBase64(args[i + 1].toLatin1())) : QString();
}

bool writeStatus(QDomDocument &doc, const QString &path, int status)
{
    QDomElement element = doc.documentElement().firstChildElement(QStringLiteral("ExitStatus"));
    while (!element.firstChild().isNull()) {
        element.removeChild(element.firstChild());
    }
    element.appendChild(doc.createTextNode(QString::number(status)));
    QSaveFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(doc.toByteArray(2)) >= 0 && out.commit();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString job = argumentAfter(args, QStringLiteral("-i"));
    const QString index = argumentAfter(args, QStringLiteral("-o"));
    if (job.isEmpty() || index.isEmpty()) {
        return 3;
    }

    struct stat info {};
    const int mode = ::stat(QFile::encodeName(job).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    QFile seen(index + QStringLiteral(".seen"));
    if (seen.open(QIODevice::Append)) {
        seen.write(QByteArray::number(mode, 8) + ' ' + job.toUtf8() + '\n');
        seen.close();
    }

    QFile file(job);
    QDomDocument doc;
    if (!file.open(QIODevice::ReadOnly) || !doc.setContent(&file)) {
        return 4;
    }
    file.close();
    const QString mode1 = QFileInfo(doc.documentElement()
                                        .firstChildElement(QStringLiteral("InputFiles"))
                                        .firstChildElement(QStringLiteral("File"))
                                        .text())
                              .completeBaseName();
    const QString marker = index + QStringLiteral(".started");
    if (mode1 == QLatin1String("crash") || (mode1 == QLatin1String("crash-once") && !QFile::exists(marker))) {
        QFile(marker).open(QIODevice::WriteOnly);
        std::abort();
    }
    if (mode1 == QLatin1String("hang")) {
        QThread::sleep(60);
        return 5;
    }
    if (mode1 == QLatin1String("fail")) {
        writeStatus(doc, job, 2);
        return 1;
    }
    if (mode1 == QLatin1String("missing")) {
        QByteArray body;
        int id = 0;
        const QDomElement outputs = doc.documentElement().firstChildElement(QStringLiteral("OutputFiles"));
        for (QDomElement f = outputs.firstChildElement(QStringLiteral("File")); !f.isNull();
             f = f.nextSiblingElement(QStringLiteral("File"))) {
            const QFileInfo out(f.text());
            body += "<Scan id=\"" + QByteArray::number(id++) + "\" status=\"registered\"><FilePath type=\"zrd\">" +
                    out.fileName().toHtmlEscaped().toUtf8() + "</FilePath><Name>" +
                    out.completeBaseName().toHtmlEscaped().toUtf8() +
                    "</Name><Motion>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</Motion></Scan>";
        }
        QSaveFile out(index);
        const bool written = out.open(QIODevice::WriteOnly) &&
                             out.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE ZRDX>\n"
                                       "<ZRDX version=\"1.0\">\n<Scans>" +
                                       body + "</Scans>\n</ZRDX>\n") >= 0 &&
                             out.commit();
        return writeStatus(doc, job, written ? 0 : 2) && written ? 0 : 1;
    }
    zrd::ZRDx empty;
    empty.create(index);
    if (!empty.saveZRDxXMLFile()) {
        writeStatus(doc, job, 2);
        return 1;
    }
    return writeStatus(doc, job, 0) ? 0 : 1;
}
