#include "messages/StandardMessages.h"

#include "config/ConfigFileHandler.h"
#include "defs/Styles.h"
#include "messages/FirstStartDialog.h"
#include "messages/MessageCatalogue.h"
#include "messages/MessageDialog.h"
#include "messages/ModalAnswer.h"

#include <QApplication>
#include <QDebug>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QCheckBox>

#include <algorithm>
#include <iterator>

namespace {

// Never destroyed with the statics: the service owns a widget, which may go
// only while the application lives. The main window releases it when it
// goes, and the application object's end does so at the latest. An exit()
// from inside the event loop (a broken X connection) leaves it alone.
std::shared_ptr<StandardMessages> &holder()
{
    static auto *instance = new std::shared_ptr<StandardMessages>;
    return *instance;
}

// The wait-flag bits finalize answers for.
constexpr quint64 kChoiceBits[] = {16, 128, 256, 512, 1024, 2048, 4096, 8192}; // message numbers, used as wait-flag bits

bool isChoiceBit(int code)
{
    return std::find(std::begin(kChoiceBits), std::end(kChoiceBits), static_cast<quint64>(code))
           != std::end(kChoiceBits);
}

// The dialog is a Qt child of the caller's window while a message is up; if
// that window goes first, Qt deletes the dialog, and the service must not
// delete it again. Without an application object (after it has gone at
// exit) no widget may be deleted any more.
std::shared_ptr<MessageDialog> makeDialog()
{
    auto *raw = new MessageDialog;
    QPointer<MessageDialog> guard(raw);
    return std::shared_ptr<MessageDialog>(raw, [guard](MessageDialog *d) {
        if (guard && QCoreApplication::instance()) {
            delete d;
        }
    });
}

QMessageBox::Icon boxIcon(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Critical:
        return QMessageBox::Critical;
    case MessageKind::Warning:
        return QMessageBox::Warning;
    default:
        return QMessageBox::Information;
    }
}

} // namespace

std::shared_ptr<StandardMessages> StandardMessages::getInstance()
{
    if (!holder()) {
        holder().reset(new StandardMessages);
        static bool releasedWithTheApplication = false;
        if (!releasedWithTheApplication && QCoreApplication::instance()) {
            releasedWithTheApplication = true;
            // Post routines run first in the application's destructor,
            // while widgets can still be deleted.
            qAddPostRoutine(&StandardMessages::releaseInstance);
        }
    }
    return holder();
}

void StandardMessages::releaseInstance()
{
    holder().reset();
}

StandardMessages::StandardMessages()
{
    resetDialog();
}

StandardMessages::~StandardMessages() = default;

void StandardMessages::resetDialog()
{
    dialog = makeDialog();
    watched = dialog.get();
    MessageDialog &d = *dialog;
    d.selectPage(MessageDialog::ProgressPage);
    d.ui.progress1->setRange(0, 0);
    d.ui.progress1->setStyleSheet(qvdefs::ProgressBarStyle);
    d.ui.pb_ok1->setVisible(false);
    d.ui.cB_show1->setVisible(false);
    for (QWidget *w : {static_cast<QWidget *>(d.ui.pb_ok2), static_cast<QWidget *>(d.ui.cB_show2),
                       static_cast<QWidget *>(d.ui.pb_yes), static_cast<QWidget *>(d.ui.pb_no),
                       static_cast<QWidget *>(d.ui.cB_ask)}) {
        w->setVisible(true);
    }
    d.setCode(0);
    d.hide();
}

MessageDialog &StandardMessages::liveDialog()
{
    if (!watched) {
        qDebug().noquote() << QStringLiteral("MessageDialog was deleted with its parent window; made anew");
        resetDialog();
    }
    return *dialog;
}

std::shared_ptr<MessageDialog> StandardMessages::getDialog()
{
    liveDialog();
    return dialog;
}

void StandardMessages::showMessage(int code, QWidget *parent)
{
    showMessage(code, parent, {});
}

void StandardMessages::showMessage(int code)
{
    showMessage(code, nullptr, {});
}

void StandardMessages::showMessage(int code, QWidget *parent, QVector<QVariant> args)
{
    MessageDialog &d = liveDialog();
    if (!parent) {
        parent = QApplication::activeWindow();
    }
    // The active window may be this dialog itself (a progress window that
    // is up): the message then belongs to the window the dialog belongs to.
    if (parent && (parent == &d || d.isAncestorOf(parent))) {
        parent = d.parentWidget();
    }
    d.hide();
    d.setWindowModality(Qt::ApplicationModal);
    if (d.currentPage() == MessageDialog::ProgressPage) {
        d.ui.gb1->setTitle(tr("Progress"));
    } else if (d.currentPage() == MessageDialog::NotePage) {
        d.ui.gb2->setTitle(tr("Progress"));
    }

    const MessageRow &row = MessageCatalogue::row(code);
    switch (row.kind) {
    case MessageKind::Critical:
    case MessageKind::Information:
    case MessageKind::Warning:
        showBox(code, parent, args);
        break;
    case MessageKind::Progress:
        showProgress(code, parent);
        break;
    case MessageKind::Note:
    case MessageKind::Question:
        showChoice(code, parent);
        break;
    case MessageKind::FirstStart:
        showFirstStart();
        break;
    }
    // A progress window is painted before the caller goes on.
    QCoreApplication::processEvents();
}

void StandardMessages::showBox(int code, QWidget *parent, const QVector<QVariant> &args)
{
    const MessageRow &row = MessageCatalogue::row(code);
    QString text;
    if (row.link) {
        text = MessageCatalogue::errorCodeLink(code, MessageCatalogue::linkLanguage());
    }
    text += MessageCatalogue::composeBody(row, args);
    QMessageBox box(boxIcon(row.kind), tr(row.title), text, QMessageBox::Ok, parent);
    box.setTextFormat(MessageCatalogue::isRichText(row) ? Qt::RichText : Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    ModalAnswer::exec(box);
}

void StandardMessages::adopt(QWidget *parent)
{
    MessageDialog &d = *dialog;
    d.setParent(parent, Qt::Dialog);
    d.setWindowModality(Qt::ApplicationModal);
}

void StandardMessages::showProgress(int code, QWidget *parent)
{
    const MessageRow &row = MessageCatalogue::row(code);
    adopt(parent);
    MessageDialog &d = *dialog;
    d.selectPage(MessageDialog::ProgressPage);
    d.setCode(0);
    d.setWindowTitle(tr(row.title));
    if (row.busy) {
        d.ui.progress1->setRange(0, 0);
    } else {
        d.ui.gb1->setTitle(tr("Progress"));
    }
    d.ui.sl_info1->setText(MessageCatalogue::composeBody(row, {}));
    d.adjustSize();
    d.show();
}

void StandardMessages::showChoice(int code, QWidget *parent)
{
    const MessageRow &row = MessageCatalogue::row(code);
    if (!ConfigFileHandler::getInstance()->getWaitFlag(row.bit)) {
        return;
    }
    adopt(parent);
    MessageDialog &d = *dialog;
    const bool question = row.kind == MessageKind::Question;
    d.selectPage(question ? MessageDialog::QuestionPage : MessageDialog::NotePage);
    d.setCode(static_cast<int>(row.bit));
    d.setWindowTitle(tr("Information"));
    QLabel *label = question ? d.ui.sl_infoQuestion : d.ui.sl_info2;
    label->setTextFormat(MessageCatalogue::isRichText(row) ? Qt::RichText : Qt::PlainText);
    label->setText(MessageCatalogue::composeBody(row, {}));
    d.adjustSize();
    d.show();
}

void StandardMessages::showFirstStart()
{
    if (!ConfigFileHandler::getInstance()->getWaitFlag(16384)) {
        return;
    }
    runFirstStartDialog();
}

int StandardMessages::finalize(int code)
{
    MessageDialog &d = liveDialog();
    d.hide();
    d.ui.progress1->setRange(0, 0);
    d.ui.progress1->setValue(0);
    d.ui.progress1->setFormat(QString());
    int result = 0;
    if (isChoiceBit(code)) {
        result = d.execPage(ConfigFileHandler::getInstance()->getWaitFlag(static_cast<quint64>(code)), QString());
    }
    if (watched) {
        adopt(nullptr);
    }
    return result;
}
