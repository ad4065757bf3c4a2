#pragma once

#include <QMessageBox>
#include <QObject>
#include <QVariant>
#include <QVector>

#include <functional>

// The numbered yes/no questions that are always asked (no do-not-ask
// box). Each runs a modal message box and returns the pressed button as a
// QMessageBox::StandardButton value: 0x4000 Yes, 0x8000 YesToAll (the
// second choice of 508 and 515), 0x10000 No, 0x40000 Abort. Destructive
// questions preselect No, so Return never deletes.
class QuestionMessage : public QObject
{
    Q_OBJECT
public:
    // Arguments: 243 optionally what will be deleted (text or list of
    // texts); 507 optionally the scan name; 509 the other program's name;
    // 602 the jobs that will be stopped (text or list of texts).
    // A code outside the catalogue shows nothing and answers No.
    static int question(int code, QWidget *parent, QMessageBox::StandardButtons buttons,
                        QVector<QVariant> args = {});

    // Tells an open question anew with other arguments (what it names
    // changed while it was open). Valid while the question is open.
    using Retell = std::function<void(const QVector<QVariant> &args)>;
    // The same question, kept current while it is open: whileOpen is called
    // once, when the box is there, with the box (the context for what the
    // caller connects or starts, which ends with it) and its Retell. For 602
    // an empty list says that none of the jobs runs any more.
    static int question(int code, QWidget *parent, QMessageBox::StandardButtons buttons, QVector<QVariant> args,
                        const std::function<void(QObject &box, const Retell &retell)> &whileOpen);

    // Whether the code is one of the catalogue's questions.
    static bool contains(int code);
};
