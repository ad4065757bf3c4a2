/*
 * Builds a QFileDialog for each request, sets its accept mode and file mode and runs it modally,
 * so a call returns once the user has answered. The choice comes back through askAll, which turns
 * every outcome but acceptance into an empty list; requests for a single path go through ask,
 * which takes the first entry of that list.
 */
#include "widgets/FileChooser.h"

#include "messages/ModalAnswer.h"

#include <QFileDialog>

namespace filechooser {

namespace {

// Runs the dialog through the modal-answer hook, so tests can answer it.
QStringList askAll(QFileDialog &dialog)
{
    if (ModalAnswer::exec(dialog) != QDialog::Accepted) {
        return QStringList();
    }
    return dialog.selectedFiles();
}

QString ask(QFileDialog &dialog)
{
    // value(0) gives an empty string for the empty list of a cancelled dialog, where first() would
    // need an entry.
    return askAll(dialog).value(0);
}

} // namespace

QString openFile(QWidget *parent, const QString &caption, const QString &folder, const QString &filter)
{
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return ask(dialog);
}

QStringList openFiles(QWidget *parent, const QString &caption, const QString &folder, const QString &filter)
{
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    return askAll(dialog);
}

QString saveFile(QWidget *parent, const QString &caption, const QString &proposed, const QString &filter)
{
    QFileDialog dialog(parent, caption, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // An absolute path also moves the dialog to its folder, so no start folder is passed above.
    dialog.selectFile(proposed);
    return ask(dialog);
}

QString openFolder(QWidget *parent, const QString &caption, const QString &folder)
{
    QFileDialog dialog(parent, caption, folder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    return ask(dialog);
}

} // namespace filechooser
