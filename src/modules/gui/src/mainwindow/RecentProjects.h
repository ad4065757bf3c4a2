#pragma once

#include <QString>
#include <QStringList>

namespace recentprojects {

// Most entries the recent-projects list keeps.
constexpr int MaxEntries = 7;
// Longest menu text of an entry; longer paths show their end behind "...".
constexpr int MaxTextLength = 50;

// The stored list after a project was opened (openPath empty: none is
// open): the open project in front, its first later duplicate removed, cut
// to MaxEntries. Entries compare as exact, case-sensitive text.
QStringList updated(QStringList stored, const QString &openPath);

// The menu text of an entry: the entry itself, or "..." and its last 47
// characters when it is longer than MaxTextLength.
QString menuText(const QString &entry);

// The main window's title: "<name> <version, one decimal> R <revision>",
// " Beta" when flagged, and with an open project (projectType >= 0)
// " - <type name> - <project name>".
QString windowTitle(const QString &appName, double version, double revision, bool beta, int projectType,
                    const QString &projectName);

} // namespace recentprojects
