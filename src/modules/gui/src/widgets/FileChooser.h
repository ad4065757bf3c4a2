#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace filechooser {

// Asks for one existing file to open; empty when the user cancels.
QString openFile(QWidget *parent, const QString &caption, const QString &folder, const QString &filter);
// Asks for one or several existing files to open, in the order the dialog
// gives them; empty when the user cancels.
QStringList openFiles(QWidget *parent, const QString &caption, const QString &folder, const QString &filter);
// Asks for a file name to save under (proposed: folder and name); empty
// when the user cancels.
QString saveFile(QWidget *parent, const QString &caption, const QString &proposed, const QString &filter);
// Asks for one existing folder (folders only), starting in folder; empty
// when the user cancels.
QString openFolder(QWidget *parent, const QString &caption, const QString &folder);

} // namespace filechooser
