#pragma once

#include <QString>
#include <QStringList>

// The command line of ZrdConverter, in two forms:
//
//   job form (started by the import):
//     ZrdConverter [-c] [--enc] [-d [word]] -i <job> -o <index> [--com <name>]
//     with <job> and <index> as Base64 of the paths' UTF-8 bytes (trailing
//     "=" may be left out);
//   direct form (by hand):
//     ZrdConverter -o <index.zrdx> [--password-file <file>] [-d] <scan file>...
//   project form (by hand): a new project with its standard views:
//     ZrdConverter --project <folder/Name.qvp> [--password-file <file>] [-d]
//                  <scan file>...
//   layout form (started by the program's layout jobs):
//     ZrdConverter --layout <job file> [-d]
//
// "-c", "--enc" and "--com <name>" change nothing and belong to the job
// form alone. "-d" turns on debug output; in the job form a word after it
// that is no switch is skipped unread (the import passes one), so it is never
// kept or logged; in the other forms "-d" takes no word, and one after it is
// a scan file (direct, project) or an error (layout). Every argument a form
// does not take is an error.
class ConverterCommandLine
{
public:
    enum Form { Invalid, Help, Job, Direct, Project, Layout };

    // arguments without the program name.
    static ConverterCommandLine parse(const QStringList &arguments);
    static QString usage();

    Form form = Invalid;
    bool debug = false;
    QString jobPath;
    QString indexPath;
    QString projectPath;
    QString layoutJobPath;
    QString passwordFile;
    QStringList scanFiles;
    QString error;
};
