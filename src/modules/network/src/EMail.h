#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Composes a mail as an unsent MIME message file (".eml") in the program's
// private temporary folder and opens it with the desktop's handler for such
// files, so the user's mail program shows it ready to send with receiver,
// subject, text and attachments. The mail program does the sending.
class Email : public QObject
{
    Q_OBJECT

public:
    explicit Email(QObject *parent = nullptr);

    // The text of the mail file as openInDefaultProgram() writes it; false
    // when an attachment cannot be read. Public for the tests.
    bool compose(QByteArray &text) const;

    // "<folder>/ComposedEmail-<seconds since 1970>.eml".
    static QString composedFileName(const QString &folder, qint64 secondsSinceEpoch);

signals:
    void composerOpened(bool successful);

public slots:
    // Kept, not written: the mail program fills in the sender.
    void setSenderAddress(const QString &sender);
    void setReceiverAddress(const QString &receiver);
    void setSubject(const QString &subject);
    void setMessageText(const QString &message);
    // Appends the path; it is read only when the mail is composed.
    void addAttachment(const QString &fpath);

    // Composes the mail from the current fields, writes it (mode 0600) and
    // hands it to the desktop. False when an attachment cannot be read, the
    // file cannot be written or the desktop cannot open it.
    bool openInDefaultProgram();

private:
    QString senderAddress_;
    QString receiverAddress_;
    QString subject_;
    QString messageText_;
    QStringList attachments_;
};
