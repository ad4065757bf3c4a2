/*
 * Asks the numbered questions and returns the answer as a QMessageBox button value. For most
 * codes, question finds the row in the fixed table, lets composed join the translated parts with
 * the escaped arguments, and runs the box through ModalAnswer::exec. The codes 508, 510 and 515
 * need button labels of their own and go through ownButtons instead. While a table question is
 * open, a callback may have its text composed again from new arguments.
 */
#include "messages/QuestionMessage.h"

#include "messages/ModalAnswer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPushButton>
#include <QStringList>

#include <algorithm>
#include <iterator>

namespace {

// The context must be the one named in the QT_TRANSLATE_NOOP marks of the tables, or the lookup
// finds no translation.
QString trQuestion(const char *text)
{
    return QCoreApplication::translate("QuestionMessage", text);
}

// Must fit the place markers in the row's text: with None, a %1 would stay visible to the user.
enum class Extra : quint8 {
    None,
    AppName,       // %1: the application name
    ArgText,       // %1: argument 0 (empty without arguments)
    OptionalLines, // "<br><br>" and argument 0, when given
    AppNameLines,  // %1: the application name; %2: argument 0, one line each
};

// Parts a row does not give are null pointers, which composed skips.
struct QuestionRow {
    int code;
    const char *parts[3]; // translated one by one and joined
    Extra extra;
    QMessageBox::StandardButton defaultButton; // NoButton: none preselected
};

// The marks only register the texts for translation; they are translated when a question is
// composed, so a changed language applies from the next question on. A code should occur once, as
// findRow takes the first match.
const QuestionRow kQuestions[] = {
    {243,
     {QT_TRANSLATE_NOOP("QuestionMessage",
                        "The project has been archived to the zip file.<br>Do you like to delete the project?")},
     Extra::OptionalLines, QMessageBox::No},
    {500,
     {QT_TRANSLATE_NOOP("QuestionMessage", "The current registration will be lost.<br>Do you want to continue?")},
     Extra::None, QMessageBox::NoButton},
    {501,
     {QT_TRANSLATE_NOOP("QuestionMessage",
                        "The current project will be saved and closed.<br>Do you want to continue?")},
     Extra::None, QMessageBox::NoButton},
    {502, {QT_TRANSLATE_NOOP("QuestionMessage", "Are you sure to remove the scan(s) permanently?")}, Extra::None,
     QMessageBox::NoButton},
    {503, {QT_TRANSLATE_NOOP("QuestionMessage", "The scan or some scans are registered or disabled. Search anyway?")},
     Extra::None, QMessageBox::Yes},
    {504, {QT_TRANSLATE_NOOP("QuestionMessage", "Are the new scans registered?")}, Extra::None, QMessageBox::Yes},
    {505, {QT_TRANSLATE_NOOP("QuestionMessage", "Are you sure?")}, Extra::None, QMessageBox::NoButton},
    {506, {QT_TRANSLATE_NOOP("QuestionMessage", "Do you like to regenerate all jobs using the new scans?")},
     Extra::None, QMessageBox::No},
    {507,
     {QT_TRANSLATE_NOOP("QuestionMessage",
                        "A scan with this name already exists. Do you like to import the scan anyway?")},
     Extra::OptionalLines, QMessageBox::No},
    {509,
     {QT_TRANSLATE_NOOP("QuestionMessage",
                        "An other instance of %1 is running already.<br>Do you like to kill the instance?")},
     Extra::ArgText, QMessageBox::No},
    {511,
     {QT_TRANSLATE_NOOP("QuestionMessage",
                        "Some active scans does not have features of the requested type available. You can measure "
                        "targets, spheres and points by yourself or:<br><br>Do you like to search automatically?")},
     Extra::None, QMessageBox::Yes},
    {512,
     {QT_TRANSLATE_NOOP("QuestionMessage",
                        "Do you really want to delete this item?<br>Note: It can't be reimported.")},
     Extra::None, QMessageBox::No},
    {513,
     {QT_TRANSLATE_NOOP("QuestionMessage", "The selected image can not be merged. Not enougth memory or the image "
                                           "size exceeded 2 GB."),
      QT_TRANSLATE_NOOP("QuestionMessage", "<br><br>"),
      QT_TRANSLATE_NOOP("QuestionMessage", "Do you want to split it?")},
     Extra::None, QMessageBox::Yes},
    {514,
     {QT_TRANSLATE_NOOP("QuestionMessage", "The project will be closed and renamed if possible."),
      QT_TRANSLATE_NOOP("QuestionMessage", "<br><br>"), QT_TRANSLATE_NOOP("QuestionMessage", "Are you sure?")},
     Extra::None, QMessageBox::Yes},
    {516,
     {QT_TRANSLATE_NOOP("QuestionMessage", "The project file needs to be updated. You are not able to open this "
                                           "project in older versions of %1 anymore."),
      QT_TRANSLATE_NOOP("QuestionMessage", "<br><br>"), QT_TRANSLATE_NOOP("QuestionMessage", "Are you sure?")},
     Extra::AppName, QMessageBox::Yes},
    {517,
     {QT_TRANSLATE_NOOP("QuestionMessage", "Delete 3D Viewer data to free up disk space. The data has to be "
                                           "recalculated when the 3D Viewer is opened again."),
      QT_TRANSLATE_NOOP("QuestionMessage", "<br><br>"), QT_TRANSLATE_NOOP("QuestionMessage", "Are you sure?")},
     Extra::None, QMessageBox::No},
    {601, {QT_TRANSLATE_NOOP("QuestionMessage", "Do you want to copy the zrdx scans to the new project?")},
     Extra::None, QMessageBox::NoButton},
    {602,
     {QT_TRANSLATE_NOOP("QuestionMessage", "Close %1.<br>These running jobs will be stopped:"),
      QT_TRANSLATE_NOOP("QuestionMessage", "<br><br>%2<br><br>"),
      QT_TRANSLATE_NOOP("QuestionMessage", "Are you sure?")},
     Extra::AppNameLines, QMessageBox::Yes},
};

// 602 told anew when none of the jobs it named runs any more.
const char *const kNoJobLeft[] = {
    QT_TRANSLATE_NOOP("QuestionMessage", "Close %1.<br>The jobs that were running have ended meanwhile: none "
                                         "will be stopped."),
    QT_TRANSLATE_NOOP("QuestionMessage", "<br><br>"), QT_TRANSLATE_NOOP("QuestionMessage", "Are you sure?")};

const QuestionRow *findRow(int code)
{
    const auto *it = std::find_if(std::begin(kQuestions), std::end(kQuestions),
                                  [code](const QuestionRow &r) { return r.code == code; });
    return it == std::end(kQuestions) ? nullptr : it;
}

// Turns argument 0 into escaped lines: a string list gives one line per entry, another value a
// single line. The result is empty without arguments and also for one empty string, and callers
// take both as nothing to list.
QString argumentLines(const QVector<QVariant> &args)
{
    if (args.isEmpty()) {
        return QString();
    }
    QStringList lines;
    if (args.first().type() == QVariant::StringList) {
        lines = args.first().toStringList();
    } else {
        lines << args.first().toString();
    }
    for (QString &line : lines) {
        line = line.toHtmlEscaped();
    }
    return lines.join(QStringLiteral("<br>"));
}

// Joins the parts before filling the markers, because they may sit in different parts. For 602
// with the jobs A and B, the first part takes the application name at %1, and the second shows A
// and B on separate lines at %2.
QString composed(const QuestionRow &row, const QVector<QVariant> &args)
{
    QString text;
    for (const char *part : row.parts) {
        if (part) {
            text += trQuestion(part);
        }
    }
    switch (row.extra) {
    case Extra::None:
        break;
    case Extra::AppName:
        text = text.arg(QCoreApplication::applicationName().toHtmlEscaped());
        break;
    case Extra::ArgText:
        // Without arguments an empty string is filled in, so that %1 does not remain in the text.
        text = text.arg(args.isEmpty() ? QString() : args.first().toString().toHtmlEscaped());
        break;
    case Extra::OptionalLines: {
        const QString lines = argumentLines(args);
        if (!lines.isEmpty()) {
            // Appended rather than filled in with arg, so a percent sign in a path has no special
            // meaning.
            text += QStringLiteral("<br><br>") + lines;
        }
        break;
    }
    case Extra::AppNameLines:
        // Both values go in with one call: a %2 inside the application name is then not mistaken
        // for a marker.
        text = text.arg(QCoreApplication::applicationName().toHtmlEscaped(), argumentLines(args));
        break;
    }
    return text;
}

// The questions with buttons of their own; the result is chosen by the
// position of the pressed button.
int ownButtons(const QString &text, const QStringList &labels, const QList<QMessageBox::ButtonRole> &roles,
               const QList<int> &results, int otherwise, int defaultIndex = -1)
{
    // Labels, roles and results belong together by index, and results may be shorter than labels.
    // For 508 the results are Yes and YesToAll, so Abort at index 2 has no entry and yields the
    // value of otherwise, as does a box that ends without a pressed button.
    QMessageBox box;
    box.setTextFormat(Qt::RichText);
    box.setText(text);
    QList<QAbstractButton *> buttons;
    for (int i = 0; i < labels.size(); ++i) {
        buttons << box.addButton(labels.at(i), roles.at(i));
    }
    if (defaultIndex >= 0 && defaultIndex < buttons.size()) {
        box.setDefaultButton(qobject_cast<QPushButton *>(buttons.at(defaultIndex)));
    }
    // The return value of exec is of no use with custom buttons, so the pressed button is looked
    // up instead.
    ModalAnswer::exec(box);
    const int index = buttons.indexOf(box.clickedButton());
    return index >= 0 && index < results.size() ? results.at(index) : otherwise;
}

} // namespace

bool QuestionMessage::contains(int code)
{
    // The codes outside the table must match the cases handled in question.
    return findRow(code) || code == 508 || code == 510 || code == 515;
}

int QuestionMessage::question(int code, QWidget *parent, QMessageBox::StandardButtons buttons,
                              QVector<QVariant> args)
{
    return question(code, parent, buttons, std::move(args), {});
}

int QuestionMessage::question(int code, QWidget *parent, QMessageBox::StandardButtons buttons, QVector<QVariant> args,
                              const std::function<void(QObject &box, const Retell &retell)> &whileOpen)
{
    // Escaped for the rich text; the button label of 510 uses the raw name, since buttons show
    // plain text.
    const QString app = QCoreApplication::applicationName().toHtmlEscaped();
    switch (code) {
    // The questions with their own buttons ignore parent, buttons and args and do not call
    // whileOpen. Abort, at index 2, is preselected here.
    case 508:
    case 515:
        return ownButtons(code == 508 ? tr("Which 3D points you like to delete?")
                                      : tr("Which 3D points you like to project onto the elevation model?"),
                          {tr("Current view"), code == 508 ? tr("All available") : tr("Selected"), tr("Abort")},
                          {QMessageBox::ActionRole, QMessageBox::ActionRole, QMessageBox::RejectRole},
                          {QMessageBox::Yes, QMessageBox::YesToAll}, QMessageBox::Abort, 2);
    case 510:
        // No reject button: Escape and the close button do nothing.
        return ownButtons(tr("%1 is already running.<br>Do you want to terminate the current instance<br>(Note: "
                             "Changes may be lost.)<br>or use Kelvane instead?")
                              .arg(app),
                          {tr("Terminate and use %1").arg(QCoreApplication::applicationName()), tr("Use Kelvane")},
                          {QMessageBox::ActionRole, QMessageBox::ActionRole}, {QMessageBox::Yes, QMessageBox::No},
                          QMessageBox::No);
    default:
        break;
    }

    const QuestionRow *row = findRow(code);
    if (!row) {
        // An unknown code shows no window and counts as declined.
        qDebug().noquote() << QStringLiteral("QuestionMessage: unknown question code %1").arg(code);
        return QMessageBox::No;
    }
    QMessageBox box(QMessageBox::Question, tr("Question"), composed(*row, args), QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::RichText);
    // Has to come before the default button is chosen, as QMessageBox ignores a default that is
    // not among its buttons.
    box.setStandardButtons(buttons);
    if (row->defaultButton != QMessageBox::NoButton) {
        box.setDefaultButton(row->defaultButton);
    } else {
        // No button is preselected: Return answers nothing, the user picks.
        for (QAbstractButton *button : box.buttons()) {
            if (auto *push = qobject_cast<QPushButton *>(button)) {
                // Clearing the default alone would not do: an auto-default button becomes the
                // default again when it gets the focus.
                push->setAutoDefault(false);
                push->setDefault(false);
            }
        }
    }
    if (whileOpen) {
        // Runs before the box is shown, so the callback must only set up its timer or connection
        // and return. The retell function refers to the local box and must not be called after
        // question has returned; tying the connection to the box object ensures that.
        whileOpen(box, [&box, row](const QVector<QVariant> &now) {
            // An empty list would leave the text announcing running jobs with none below it. The
            // replacement text has only %1, so one value is filled in.
            if (row->code == 602 && argumentLines(now).isEmpty()) {
                QString text;
                for (const char *part : kNoJobLeft) {
                    text += trQuestion(part);
                }
                box.setText(text.arg(QCoreApplication::applicationName().toHtmlEscaped()));
                return;
            }
            box.setText(composed(*row, now));
        });
    }
    // Callers may get Cancel even if they did not offer that button.
    if (ModalAnswer::exec(box) == -1) {
        return QMessageBox::Cancel;
    }
    return box.standardButton(box.clickedButton());
}
