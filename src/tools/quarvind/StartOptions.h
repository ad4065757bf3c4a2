#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

// The command line of the main program:
//   -o/--open <file>    project to open (wins over a positional argument)
//   -d/--debug <passwd> debug mode; a wrong password ends the program
//   -e                  no single-instance check (appended on restart)
//   <file.qvp>          one positional project file that exists is opened
//   -h/--help, -v/--version  the usage or the version, and nothing else
struct StartOptions
{
    bool parsed = false;       // false: unknown option or missing value
    QString errorText;         // the parser's message when not parsed
    QString helpText;          // made only once the application object is there
    bool debugGiven = false;
    QString debugValue;
    bool noInstanceCheck = false;
    QString fileToOpen;        // slashes only
};

// Registers the options on the parser (help and version first) and parses.
StartOptions parseStartOptions(QCommandLineParser &parser, const QStringList &arguments);

// Answers the help and version options the help text offers (-h, --help,
// --help-all; -v, --version): prints the usage or "Kelvane <version>"
// on standard output and returns 0, or returns 1 with the parser's message
// and the usage on standard error for a command line that does not parse
// (an unknown option, a missing value), with or without those options.
// Returns -1 when the command line parses and asks for neither. Called before the
// program makes its application object, so that nothing else happens: no
// window, no display needed, no folder or file made.
int answerHelpOrVersion(int argc, char *argv[]);

// The file to open: a single positional argument ending in ".qvp" (any case)
// that exists, replaced by the -o value when given; backslashes become slashes.
QString chooseFileToOpen(const QStringList &positional, bool openGiven, const QString &openValue);

// Whether the value of -d is the debug-mode password. The setting
// "DebugPasswordSha256" holds the password's SHA-256 (hex), so the
// configuration file never carries it in the clear; its default is the
// digest of qvdefs::DebugPassword.
bool isDebugPassword(const QString &value);
QString debugPasswordDigest(const QString &password);

// The argument list of a restart: the same arguments plus "-e".
QStringList restartArguments(const QStringList &arguments);

// The arguments joined for the log, with the debug password hidden.
QString argumentsForLog(const QStringList &arguments);
