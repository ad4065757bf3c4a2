#include "StartOptions.h"

#include "app/QuarvindApplication.h"
#include "config/ConfigFileHandler.h"
#include "defs/Constants.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

StartOptions parseStartOptions(QCommandLineParser &parser, const QStringList &arguments)
{
    parser.setApplicationDescription(QCoreApplication::applicationName());
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption open({QStringLiteral("o"), QStringLiteral("open")},
                                  QStringLiteral("Open a QVP file"), QStringLiteral("file"), QString());
    const QCommandLineOption debug({QStringLiteral("d"), QStringLiteral("debug")}, QStringLiteral("Debug mode"),
                                   QStringLiteral("passwd"));
    const QCommandLineOption noCheck(QStringLiteral("e"), QStringLiteral("Do not check multi instances (warning)"));
    parser.addOption(open);
    parser.addOption(debug);
    parser.addOption(noCheck);
    parser.addPositionalArgument(QStringLiteral("project"), QStringLiteral("A project file (.qvp) to open"),
                                 QStringLiteral("[project.qvp]"));

    StartOptions options;
    options.parsed = parser.parse(arguments);
    // The usage names the program by the application object's arguments;
    // the check before that object is made needs only the outcome.
    if (QCoreApplication::instance()) {
        options.helpText = parser.helpText();
    }
    if (!options.parsed) {
        options.errorText = parser.errorText();
        return options;
    }
    options.debugGiven = parser.isSet(debug);
    options.debugValue = parser.value(debug);
    options.noInstanceCheck = parser.isSet(noCheck);
    options.fileToOpen = chooseFileToOpen(parser.positionalArguments(), parser.isSet(open), parser.value(open));
    return options;
}

namespace {

// The options the GUI application object takes off the command line itself
// (with one dash or two), and which of them take a value.
const char *const kGuiOptionsWithValue[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                            "qwindowgeometry", "qwindowicon", "qwindowtitle", "display",
                                            "geometry", "style", "stylesheet", "session", "name", "title"};
const char *const kGuiFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

QByteArray optionName(const char *arg)
{
    QByteArray name(arg);
    if (!name.startsWith('-')) {
        return QByteArray();
    }
    name = name.mid(name.startsWith("--") ? 2 : 1);
    const int equals = name.indexOf('=');
    return equals < 0 ? name : name.left(equals);
}

bool takesValue(const char *arg)
{
    const QByteArray name = optionName(arg);
    return std::any_of(std::begin(kGuiOptionsWithValue), std::end(kGuiOptionsWithValue),
                       [&](const char *o) { return name == o; });
}

bool isGuiOption(const char *arg)
{
    const QByteArray name = optionName(arg);
    return !name.isEmpty() && (takesValue(arg) || std::any_of(std::begin(kGuiFlags), std::end(kGuiFlags),
                                                              [&](const char *o) { return name == o; }));
}

} // namespace

int answerHelpOrVersion(int argc, char *argv[])
{
    bool asked = false;
    for (int i = 1; i < argc && !asked; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--") {
            break;
        }
        asked = arg == "-h" || arg == "--help" || arg == "--help-all" || arg == "-v" || arg == "--version";
    }
    if (!asked) {
        // A command line that does not parse is told before anything else
        // happens as well: no display is needed for that, and no folder is
        // made.
        QStringList arguments;
        for (int i = 0; i < argc; ++i) {
            if (i > 0 && isGuiOption(argv[i])) {
                // The application object takes these, and their value.
                i += std::strchr(argv[i], '=') == nullptr && takesValue(argv[i]) ? 1 : 0;
                continue;
            }
            arguments << QString::fromLocal8Bit(argv[i]);
        }
        QCommandLineParser probe;
        if (parseStartOptions(probe, arguments).parsed) {
            return -1;
        }
    }
    // The usage names the program as it was started; the parser needs an
    // application object for that, one without a window.
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kelvane"));
    QCommandLineParser parser;
    const StartOptions options = parseStartOptions(parser, QCoreApplication::arguments());
    if (!options.parsed) {
        std::fprintf(stderr, "%s\n\n%s", qUtf8Printable(options.errorText), qUtf8Printable(options.helpText));
        return 1;
    }
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        std::fputs(qUtf8Printable(options.helpText), stdout);
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("Kelvane %s R %s\n", qUtf8Printable(QString::number(QuarvindApplication::PROGRAM_VERSION, 'f', 1)),
                    qUtf8Printable(QString::number(QuarvindApplication::PROGRAM_REVISION, 'g', 6)));
        return 0;
    }
    // The option was the value of another one ("-o --help").
    return -1;
}

QString chooseFileToOpen(const QStringList &positional, bool openGiven, const QString &openValue)
{
    QString file;
    if (positional.size() == 1 && positional.first().toLower().endsWith(QStringLiteral(".qvp"))) {
        // A project named with Windows separators is looked up with slashes.
        QString candidate = positional.first();
        candidate.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (QFileInfo::exists(positional.first()) || QFileInfo::exists(candidate)) {
            file = positional.first();
        }
    }
    if (openGiven) {
        file = openValue;
    }
    // A name that exists as given is kept: a backslash is an ordinary
    // character of a file name here.
    if (!QFileInfo::exists(file)) {
        file.replace(QLatin1Char('\\'), QLatin1Char('/'));
    }
    return file;
}

QString debugPasswordDigest(const QString &password)
{
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool isDebugPassword(const QString &value)
{
    const QString expected = ConfigFileHandler::getInstance()->getQString(
        QStringLiteral("DebugPasswordSha256"), debugPasswordDigest(qvdefs::DebugPassword));
    const QString given = debugPasswordDigest(value);
    // Compare every character so the time taken does not tell how much matched.
    if (expected.size() != given.size()) {
        return false;
    }
    int diff = 0;
    for (int i = 0; i < given.size(); ++i) {
        diff |= given.at(i).unicode() ^ expected.at(i).toLower().unicode();
    }
    return diff == 0;
}

QStringList restartArguments(const QStringList &arguments)
{
    return arguments + QStringList{QStringLiteral("-e")};
}

QString argumentsForLog(const QStringList &arguments)
{
    QStringList shown;
    bool hideNext = false;
    for (const QString &arg : arguments) {
        if (hideNext) {
            shown << QStringLiteral("****");
            hideNext = false;
            continue;
        }
        if (arg == QLatin1String("-d") || arg == QLatin1String("--debug")) {
            hideNext = true;
            shown << arg;
        } else if (arg.startsWith(QLatin1String("--debug="))) {
            shown << QStringLiteral("--debug=****");
        } else if (arg.startsWith(QLatin1String("-d")) && arg.size() > 2 && !arg.startsWith(QLatin1String("--"))) {
            shown << QStringLiteral("-d****");
        } else {
            shown << arg;
        }
    }
    return shown.join(QLatin1Char(' '));
}
