#pragma once

#include <QString>

#include <functional>

class QUrl;
class QWidget;

// The start page's web panel lives in a library of its own that is loaded
// the first time a panel is made: the web engine it links is large (tens of
// megabytes of memory and a noticeable part of the start-up), and most
// starts never show the panel (no consent, or the service is not reached).
namespace webpanel {

// The library's one entry point: makes the panel's web view as a child of
// parent, with the panel's page showing url.
using CreateFunction = QWidget *(*)(QWidget *parent, const QUrl &url);
constexpr char kCreateSymbol[] = "kelvaneCreateWebPanel";

// The entry point of the library at path, which stays loaded for the rest
// of the process (the web engine cannot be unloaded); null with the reason
// in *error when the library cannot be loaded or lacks the entry point, and
// before anything is loaded when the file or its folder is not owned by
// this user or root, or when another account can write either (others, a
// group that has other members or whose members cannot be told, or an entry
// of its POSIX access list), or when its access list cannot be read. The
// file is opened once and the open file is what is checked and loaded.
CreateFunction load(const QString &path, QString *error);

// Tests: runs between the checks and the loading of load().
std::function<void()> &afterCheckForTests();

// The entry point of the program's web-panel library, libKelvaneWebPanel.so,
// looked for beside the program and nowhere else.
CreateFunction loadInstalled(QString *error);

} // namespace webpanel
