/*
 * Turns the argument list into a ConverterCommandLine in two stages. One pass over the arguments
 * sorts them into switches, values and scan files without judging the form, because the switch
 * that decides it may come last. The checks after the loop then settle which form was meant and
 * whether its arguments fit. Failures are reported through the error text with form left at
 * Invalid, so form is set just before a successful return. Nothing here touches the disk: paths
 * are tested for being empty or badly encoded, not for existing.
 */
#include "ConverterCommandLine.h"

#include <QByteArray>

namespace {

// Base64 of UTF-8 bytes, with or without trailing "=": empty when the text
// is no such Base64.
QString fromBase64Path(const QString &text)
{
    QByteArray bytes = text.toLatin1();
    if (bytes.isEmpty() || text.size() != bytes.size()) {
        return QString();
    }
    // Qt's strict decoding wants the padding that callers may leave out: "L2E" has 3 characters,
    // gets one "=" and decodes to "/a".
    while (bytes.size() % 4 != 0) {
        bytes += '=';
    }
    // Without the abort flag Qt skips characters outside the Base64 alphabet, and a mistyped
    // argument would decode to some other path.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(bytes, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // System calls end a path at the first zero byte, so a path holding one would name a different
    // file than its text says.
    if (!decoded || decoded.decoded.contains('\0')) {
        return QString();
    }
    const QString path = QString::fromUtf8(decoded.decoded);
    // Bytes that are no UTF-8 come back as replacement characters.
    if (path.toUtf8() != decoded.decoded) {
        return QString();
    }
    return path;
}

} // namespace

ConverterCommandLine ConverterCommandLine::parse(const QStringList &arguments)
{
    ConverterCommandLine cl;
    QString encodedJob;
    QString index;
    bool jobSeen = false;
    bool indexSeen = false;
    bool projectSeen = false;
    bool layoutSeen = false;
    // The switches only the job form takes, and the words that stood right
    // after a "-d": the job form skips those, the other forms take them as
    // the arguments they are (a scan file, or an error).
    QStringList jobOnly;
    // Positions rather than the words themselves, so that a scan file with the same text given
    // elsewhere stays in the list.
    QList<int> afterDebug; // positions in cl.scanFiles
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        const bool hasNext = i + 1 < arguments.size();
        // Ends the parse at once: nothing after it is checked, but an error found before it has
        // already returned.
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            cl.form = Help;
            return cl;
        }
        // Only noted here, as a -i that makes it valid may still follow.
        if (a == QLatin1String("-c") || a == QLatin1String("--enc")) {
            jobOnly << a;
            continue;
        }
        if (a == QLatin1String("-d")) {
            cl.debug = true;
            if (hasNext && !arguments.at(i + 1).startsWith(QLatin1Char('-'))) {
                // Taken before the append, so the size is the index the word is about to get.
                afterDebug << cl.scanFiles.size();
                cl.scanFiles << arguments.at(++i);
            }
            continue;
        }
        if (a == QLatin1String("-i") || a == QLatin1String("-o") || a == QLatin1String("--password-file") ||
            a == QLatin1String("--project") || a == QLatin1String("--layout") || a == QLatin1String("--com")) {
            if (!hasNext) {
                cl.error = QStringLiteral("%1 needs a value").arg(a);
                return cl;
            }
            // The next argument is the value even when it starts with "-", so "-o -d" names an
            // index "-d" and does not turn on debug. A repeated switch overwrites the earlier
            // value.
            const QString value = arguments.at(++i);
            if (a == QLatin1String("-i")) {
                encodedJob = value;
                jobSeen = true;
            } else if (a == QLatin1String("-o")) {
                index = value;
                indexSeen = true;
            } else if (a == QLatin1String("--project")) {
                cl.projectPath = value;
                projectSeen = true;
            } else if (a == QLatin1String("--layout")) {
                cl.layoutJobPath = value;
                layoutSeen = true;
            } else if (a == QLatin1String("--com")) {
                // The value has been consumed above, which keeps it from being taken for a scan
                // file; only the switch is remembered.
                jobOnly << a;
            } else {
                cl.passwordFile = value;
            }
            continue;
        }
        // A lone "-" is no switch and falls through to the scan files.
        if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            cl.error = QStringLiteral("unknown switch %1").arg(a);
            return cl;
        }
        cl.scanFiles << a;
    }

    if (jobSeen) {
        // The import passes a word after -d; it is never kept or logged.
        for (int k = afterDebug.size() - 1; k >= 0; --k) {
            // Back to front, so that a removal does not shift the positions still to come. For "-d
            // w1 a -d w2 b" the list is w1, a, w2, b and the positions are 0 and 2; removing 0
            // first would make 2 point at b.
            cl.scanFiles.removeAt(afterDebug.at(k));
        }
    } else if (!jobOnly.isEmpty()) {
        cl.error = QStringLiteral("%1 belongs to the import job form (-i) only").arg(jobOnly.first());
        return cl;
    }
    // -o is left out of the sum because the job and direct forms share it; it clashes only with
    // --project and --layout.
    if (int(jobSeen) + int(projectSeen) + int(layoutSeen) > 1 || ((projectSeen || layoutSeen) && indexSeen)) {
        cl.error = QStringLiteral("-i, -o, --project and --layout name different forms");
        return cl;
    }
    if (layoutSeen) {
        // The seen flag chose the form, so an empty value ends here as an error instead of falling
        // through to the direct form.
        if (!cl.scanFiles.isEmpty() || !cl.passwordFile.isEmpty() || cl.layoutJobPath.isEmpty()) {
            cl.error = cl.scanFiles.isEmpty()
                           ? QStringLiteral("--layout takes a job file and nothing else")
                           : QStringLiteral("--layout takes a job file and nothing else, not %1").arg(cl.scanFiles.first());
            return cl;
        }
        cl.form = Layout;
        return cl;
    }
    if (projectSeen) {
        if (cl.projectPath.isEmpty() || cl.scanFiles.isEmpty()) {
            cl.error = QStringLiteral("--project needs the project file and scan files");
            return cl;
        }
        cl.form = Project;
        return cl;
    }
    if (jobSeen) {
        // Words after -d are already gone from the list, so what remains was given as a scan file.
        if (!cl.scanFiles.isEmpty() || !cl.passwordFile.isEmpty()) {
            cl.error = cl.scanFiles.isEmpty()
                           ? QStringLiteral("a job takes no password file")
                           : QStringLiteral("a job takes no scan files, not %1").arg(cl.scanFiles.first());
            return cl;
        }
        cl.jobPath = fromBase64Path(encodedJob);
        // A missing -o becomes an empty path and fails the same check as one that does not decode.
        cl.indexPath = indexSeen ? fromBase64Path(index) : QString();
        if (cl.jobPath.isEmpty() || cl.indexPath.isEmpty()) {
            cl.error = QStringLiteral("-i and -o need Base64 paths");
            return cl;
        }
        cl.form = Job;
        return cl;
    }
    // No form switch was given, which leaves the direct form. Its -o is a plain path and is not
    // decoded.
    if (!indexSeen || index.isEmpty()) {
        cl.error = QStringLiteral("missing -o");
        return cl;
    }
    if (cl.scanFiles.isEmpty()) {
        cl.error = QStringLiteral("missing -i or scan files");
        return cl;
    }
    cl.indexPath = index;
    cl.form = Direct;
    return cl;
}

QString ConverterCommandLine::usage()
{
    // States the same rules that parse() enforces, so a change to the switches of a form has to be
    // made in both.
    return QStringLiteral(
        "Usage: ZrdConverter [-c] [--enc] [-d [word]] -i <job file as Base64> -o <scan index as Base64> [--com <name>]\n"
        "       ZrdConverter -o <index.zrdx> [--password-file <file>] [-d] <scan file>...\n"
        "       ZrdConverter --project <folder/Name.qvp> [--password-file <file>] [-d] <scan file>...\n"
        "       ZrdConverter --layout <job file> [-d]\n"
        "The first form runs an import job. The second converts every scan of the scan files\n"
        "(.ptx, .ptl) into containers beside the new scan index; with --password-file the\n"
        "containers are enciphered with the password in the first line of that file.\n"
        "One run of a scan index at a time; after a run of the first or second form was\n"
        "killed, the same command takes back the containers and partial files it left (or\n"
        "finds its index complete) and converts again.\n"
        "The third makes a new project that the program opens: the project file, the scan\n"
        "index with the containers and the 3D view's level-of-detail data in\n"
        "Name_PointCloud/, and the results folders in Name_Results/ with the standard top,\n"
        "front and left views (layout, elevation and, where the scans have them,\n"
        "reflectivity and colour sheets). The scans keep the poses of their files; the views\n"
        "are fitted to where the scans' points lie. It ends with 0 when the project is made,\n"
        "2 when it is made without its standard views (they could not be rendered; Kelvane\n"
        "makes them when it opens the project), 1 when no project is made.\n"
        "The fourth renders one layout or section for the program's job list.\n");
}
