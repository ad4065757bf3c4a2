#pragma once

#include "messages/ModalAnswer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <functional>

namespace kvtest {

// What a message box looked like when its modal run began.
struct SeenBox {
    bool isMessageBox = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat format = Qt::AutoText;
    QString defaultButton; // text of the default button, empty: none
    QStringList buttons;
};

inline SeenBox describe(QDialog &dialog)
{
    SeenBox seen;
    seen.title = dialog.windowTitle();
    if (auto *box = qobject_cast<QMessageBox *>(&dialog)) {
        seen.isMessageBox = true;
        seen.text = box->text();
        seen.icon = box->icon();
        seen.format = box->textFormat();
        if (box->defaultButton()) {
            seen.defaultButton = box->defaultButton()->text();
        }
        for (QAbstractButton *b : box->buttons()) {
            seen.buttons << b->text();
        }
    }
    return seen;
}

// Sends a key press the way the keyboard would: to the focused widget of
// the dialog, else to the dialog.
inline void pressKey(QDialog &dialog, int key)
{
    QWidget *target = QApplication::focusWidget();
    if (!target || (target != &dialog && !dialog.isAncestorOf(target))) {
        target = &dialog;
    }
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

inline QAbstractButton *buttonNamed(QDialog &dialog, const QString &text)
{
    for (QAbstractButton *b : dialog.findChildren<QAbstractButton *>()) {
        if (b->text() == text && b->isVisible()) {
            return b;
        }
    }
    return nullptr;
}

// Installs an answerer for the scope; counts the modal runs.
class Answering
{
public:
    explicit Answering(std::function<void(QDialog &)> answer)
    {
        ModalAnswer::setAnswerer([this, answer](QDialog &dialog) {
            ++runs;
            last = describe(dialog);
            answer(dialog);
        });
    }
    ~Answering() { ModalAnswer::setAnswerer({}); }
    Answering(const Answering &) = delete;
    Answering &operator=(const Answering &) = delete;

    int runs = 0;
    SeenBox last;
};

} // namespace kvtest
