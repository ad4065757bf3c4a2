#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVector>

#include <memory>

class MessageDialog;
class QWidget;

// The one place where the program tells the user about errors, hints and
// long operations by numbered message (MessageCatalogue). Owns the single
// MessageDialog, so at most one progress window, note or question is
// visible at a time; any further message hides it. GUI thread only.
//
// Progress window: showMessage(progress code), the work, finalize(code).
// Note or question: showMessage(code) shows it at once while its wait-flag
// bit is set; after the work, finalize(bit) runs it modally and returns the
// answer (0x4000 Ok/Yes or bit clear, 0x10000 No, 0 closed).
class StandardMessages : public QObject
{
    Q_OBJECT
public:
    static std::shared_ptr<StandardMessages> getInstance();
    // Drops the process-wide reference (the main window does so when it
    // goes, the application object's end at the latest); the dialog goes
    // with the last reference. No static destructor owns it.
    static void releaseInstance();

    ~StandardMessages() override;

    std::shared_ptr<MessageDialog> getDialog();

public slots:
    void showMessage(int code, QWidget *parent, QVector<QVariant> args);
    void showMessage(int code, QWidget *parent);
    void showMessage(int code);
    int finalize(int code);

private:
    StandardMessages();

    void showBox(int code, QWidget *parent, const QVector<QVariant> &args);
    void showProgress(int code, QWidget *parent);
    void showChoice(int code, QWidget *parent);
    void showFirstStart();
    void adopt(QWidget *parent);
    void resetDialog();
    MessageDialog &liveDialog();

    std::shared_ptr<MessageDialog> dialog;
    // Null once a parent window has deleted the dialog.
    QPointer<MessageDialog> watched;
};
