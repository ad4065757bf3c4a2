/*
 * Turns the argument list into one Kvo2DwgCommandLine value, or into one whose error says why the
 * line is refused. parse goes through the arguments once from the left and stops at the first
 * error; then it checks what the chosen job needs, and last it decodes the paths. A caller must
 * look at error before it uses the other fields, since a refused line leaves them half filled.
 */
#include "Kvo2DwgCommandLine.h"

#include "DxfDrawing.h"

#include <QByteArray>

namespace {

// Base64 with or without the trailing "=", strictly: anything else is no path.
bool decodePath(const QString &text, QString &path)
{
    QByteArray bytes = text.toLatin1();
    // Puts back left-out padding: "QUI" has 3 characters and gets one "=". A length of 4n+1 would
    // get three, which is not Base64, so the strict decoding below refuses it.
    while (bytes.size() % 4 != 0) {
        bytes.append('=');
    }
    const auto result = QByteArray::fromBase64Encoding(bytes, QByteArray::AbortOnBase64DecodingErrors);
    if (!result || result.decoded.isEmpty()) {
        return false;
    }
    // Assigned last, because parse passes the same string as text and path; on failure that string
    // keeps its content.
    path = QString::fromUtf8(result.decoded);
    return true;
}

// unitScale in Kvo2DwgJobs.cpp looks the word up in a list of its own and takes an unknown one as
// meter, so a unit added here must be added there too.
const QStringList kUnits{QStringLiteral("meter"), QStringLiteral("centimeter"), QStringLiteral("millimeter"),
                         QStringLiteral("inch"),  QStringLiteral("ft"),         QStringLiteral("yard"),
                         QStringLiteral("usft")};

} // namespace

Kvo2DwgCommandLine Kvo2DwgCommandLine::parse(const QStringList &arguments)
{
    Kvo2DwgCommandLine cl;
    bool encoded = false;
    bool readKind = false;
    // The same job given twice is accepted; a second, different one sets error, which ends the
    // loop at its next test.
    const auto setJob = [&cl](Job job) {
        if (cl.job != None && cl.job != job) {
            cl.error = QStringLiteral("more than one job");
        }
        cl.job = job;
    };
    for (int i = 0; i < arguments.size() && cl.error.isEmpty(); ++i) {
        const QString &a = arguments.at(i);
        const bool hasNext = i + 1 < arguments.size();
        // Help wins over whatever follows it and skips the later checks, but an error found
        // further left has already ended the loop.
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            cl.job = Help;
            return cl;
        }
        if (a == QLatin1String("--enc")) {
            encoded = true;
            continue;
        }
        if (a == QLatin1String("-d")) {
            cl.debug = true;
            // A word that begins with "-" is the next option and is kept: "-d on -c" skips "on",
            // while "-d -c" skips nothing.
            if (hasNext && !arguments.at(i + 1).startsWith(QLatin1Char('-'))) {
                ++i;
            }
            continue;
        }
        if (a == QLatin1String("-c")) {
            setJob(Layout);
            continue;
        }
        if (a == QLatin1String("--addPoints")) {
            setJob(Points);
            continue;
        }
        if (a == QLatin1String("--addLines")) {
            setJob(Lines);
            continue;
        }
        if (a == QLatin1String("--addAnnotation")) {
            setJob(Annotations);
            continue;
        }
        static const QStringList valued{QStringLiteral("-i"),  QStringLiteral("-o"),   QStringLiteral("-u"),
                                        QStringLiteral("--fv"), QStringLiteral("-p"),  QStringLiteral("-l"),
                                        QStringLiteral("--cvd"), QStringLiteral("--cadL"), QStringLiteral("-t"),
                                        QStringLiteral("--idwg"), QStringLiteral("--entity-limit")};
        // Tested before a value is taken, so that a mistyped option is named as unknown and does
        // not swallow the argument after it.
        if (!valued.contains(a)) {
            cl.error = QStringLiteral("unknown argument %1").arg(a);
            break;
        }
        if (!hasNext) {
            cl.error = QStringLiteral("%1 needs a value").arg(a);
            break;
        }
        // Taken as it stands, even with a leading "-": "-o -i" makes "-i" the output.
        const QString value = arguments.at(++i);
        if (a == QLatin1String("-i")) {
            cl.input = value;
        } else if (a == QLatin1String("-o")) {
            // Compared in plain form, with "--enc" too. The job itself is set after the loop.
            if (value == QLatin1String("qvp")) {
                readKind = true;
            } else {
                cl.output = value;
            }
        } else if (a == QLatin1String("--idwg")) {
            cl.exchange = value;
        } else if (a == QLatin1String("-u")) {
            if (!kUnits.contains(value)) {
                cl.error = QStringLiteral("unknown unit %1").arg(value);
            }
            cl.unit = value;
        } else if (a == QLatin1String("--entity-limit")) {
            bool ok = false;
            cl.entityLimit = value.toInt(&ok);
            if (!ok || cl.entityLimit < 1 || cl.entityLimit > DxfDrawing::MAX_ENTITIES) {
                cl.error = QStringLiteral("--entity-limit takes 1 to %1").arg(DxfDrawing::MAX_ENTITIES);
            }
        } else if (a == QLatin1String("--fv")) {
            cl.version = value;
        } else if (a == QLatin1String("-p")) {
            if (value != QLatin1String("true") && value != QLatin1String("false")) {
                cl.error = QStringLiteral("-p takes true or false");
            }
            cl.relative = value == QLatin1String("true");
        } else if (a == QLatin1String("-l")) {
            cl.sheets = value;
        } else if (a == QLatin1String("--cvd")) {
            // Any value but "1" counts as off, without an error.
            cl.originProjection = value == QLatin1String("1");
        } else if (a == QLatin1String("--cadL")) {
            cl.cadLayer = value;
        } else if (a == QLatin1String("-t")) {
            if (value != QLatin1String("DXF") && value != QLatin1String("DWG")) {
                cl.error = QStringLiteral("-t takes DXF or DWG");
            }
            cl.types << value;
        }
    }
    if (!cl.error.isEmpty()) {
        return cl;
    }
    // Setting the job here refuses "-c -o qvp" and "-o qvp -c" alike. This job writes to the
    // exchange file, so it is not asked for an output path.
    if (readKind) {
        setJob(Read);
        if (!cl.error.isEmpty()) {
            return cl;
        }
        if (cl.exchange.isEmpty()) {
            cl.error = QStringLiteral("-o qvp needs --idwg");
            return cl;
        }
    } else if (cl.job == None) {
        cl.error = QStringLiteral("no job given");
        return cl;
    } else if (cl.output.isEmpty()) {
        cl.error = QStringLiteral("missing -o");
        return cl;
    }
    if (cl.input.isEmpty()) {
        cl.error = QStringLiteral("missing -i");
        return cl;
    }
    // Trimmed, because a value of blanks would name no sheet once it is split.
    if (cl.job == Layout && cl.sheets.trimmed().isEmpty()) {
        cl.error = QStringLiteral("-c needs -l");
        return cl;
    }
    // Decoding comes after the checks for missing paths, so a path still empty here is one the job
    // does not need, and it is skipped. Sheets and layer names stay plain.
    if (encoded) {
        for (QString *path : {&cl.input, &cl.output, &cl.exchange}) {
            if (!path->isEmpty() && !decodePath(*path, *path)) {
                cl.error = QStringLiteral("a path is not Base64");
                return cl;
            }
        }
    }
    return cl;
}

// The figures 1000000 and 10 n are typed out here; they come from DxfDrawing::MAX_ENTITIES and
// VERTICES_PER_ENTITY (10000000 / 1000000) and must change together with them.
QString Kvo2DwgCommandLine::usage()
{
    return QStringLiteral(
        "Usage: Kvo2Dwg [--enc] [-d] <job> -i <input> -o <output.dxf> [-u <unit>] [options]\n"
        "  -c -l <sheets> [-p true|false] [--cadL <layer>] [--fv <version>] [--cvd 0|1]\n"
        "                     the image tiles of a layout file's sheets; <sheets> are\n"
        "                     sheet type names (layout, reflectivity, color, shading,\n"
        "                     elevation, delta, indexed) or sheet ids (0, 1, ...),\n"
        "                     separated by blanks: -l reflectivity, -l 0, -l \"0 delta\".\n"
        "                     Height data tiles are no images and are left out.\n"
        "  --addPoints        height points of a data file as points with their names\n"
        "  --addLines [-t DXF|DWG]...  the lines and curves of a vector data file\n"
        "  --addAnnotation [-t DXF|DWG]  the annotations of a project's standard layouts\n"
        "  -i <drawing.dxf> -o qvp --idwg <file>  reads a drawing into element records\n"
        "  --entity-limit <n>  lowers the entity bound of any job from 1000000 to n\n"
        "                     (and the vertex bound to 10 n), to check the bound on\n"
        "                     small drawings\n"
        "Units: meter, centimeter, millimeter, inch, ft, yard, usft. DXF only: a DWG\n"
        "request is written as DXF under the same name with \".dxf\". Exit code 0 on\n"
        "success, 1 on failure, 2 for a refused command line.\n");
}
