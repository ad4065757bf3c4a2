/*
 * Builds the message window with its stacked progress, note and question pages, and runs the
 * current page modally when an answer is wanted. The wait-flag bit from setCode and the page from
 * selectPage must be in place before execPage, which readies the page's buttons and passes them to
 * runWith. During the modal run onButton receives their signals: a button ends the run with a
 * QMessageBox value, while a check box writes the wait flag and leaves the window open.
 */
#include "messages/MessageDialog.h"

#include "config/ConfigFileHandler.h"
#include "messages/ModalAnswer.h"
#include "widgets/FormBuilders.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Puts a group box into the page without margins and returns the box's inner layout for the caller
// to fill. The box comes back through the pointer argument, as setupUi needs it as parent for the
// widgets it creates next.
QVBoxLayout *pageLayout(QWidget *page, QGroupBox **box, const char *boxName)
{
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    *box = new QGroupBox(page);
    (*box)->setObjectName(QLatin1String(boxName));
    outer->addWidget(*box);
    return new QVBoxLayout(*box);
}

} // namespace

void ProgressForm::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("ProgressForm"));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->resize(613, 130);
    dialog->setWindowIcon(QIcon(QStringLiteral(":/img/logosets/logo_quarvind_32.png")));

    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    verticalLayout->setSpacing(0);
    w_stack = new QStackedWidget(dialog);
    w_stack->setObjectName(QStringLiteral("w_stack"));
    w_stack->setFrameShape(QFrame::NoFrame);
    verticalLayout->addWidget(w_stack);

    // Progress page.
    page_0 = new QWidget;
    page_0->setObjectName(QStringLiteral("page_0"));
    QVBoxLayout *l0 = pageLayout(page_0, &gb1, "gb1");
    l0->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    progress1 = new QProgressBar(gb1);
    progress1->setObjectName(QStringLiteral("progress1"));
    progress1->setTextVisible(true);
    progress1->setAlignment(Qt::AlignCenter);
    l0->addWidget(progress1);
    auto *row0 = new QHBoxLayout;
    cB_show1 = checkBox(gb1, "cB_show1");
    row0->addWidget(cB_show1);
    sl_info1 = new QLabel(gb1);
    sl_info1->setObjectName(QStringLiteral("sl_info1"));
    sl_info1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row0->addWidget(sl_info1);
    pb_ok1 = button(gb1, "pb_ok1");
    row0->addWidget(pb_ok1);
    l0->addLayout(row0);
    // The order of the addWidget calls fixes the stack indices, which must equal
    // MessageDialog::Page: page_3 is added third and so has index 2, QuestionPage.
    w_stack->addWidget(page_0);

    // Note page.
    page_1 = new QWidget;
    page_1->setObjectName(QStringLiteral("page_1"));
    QVBoxLayout *l1 = pageLayout(page_1, &gb2, "gb2");
    sl_info2 = new QLabel(gb2);
    sl_info2->setObjectName(QStringLiteral("sl_info2"));
    l1->addWidget(sl_info2);
    l1->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto *row1 = new QHBoxLayout;
    cB_show2 = checkBox(gb2, "cB_show2");
    row1->addWidget(cB_show2);
    row1->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pb_ok2 = button(gb2, "pb_ok2");
    row1->addWidget(pb_ok2);
    l1->addLayout(row1);
    w_stack->addWidget(page_1);

    // Question page.
    page_3 = new QWidget;
    page_3->setObjectName(QStringLiteral("page_3"));
    QVBoxLayout *l3 = pageLayout(page_3, &gb2_2, "gb2_2");
    sl_infoQuestion = new QLabel(gb2_2);
    sl_infoQuestion->setObjectName(QStringLiteral("sl_infoQuestion"));
    sl_infoQuestion->setWordWrap(true);
    l3->addWidget(sl_infoQuestion);
    l3->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto *row3 = new QHBoxLayout;
    cB_ask = checkBox(gb2_2, "cB_ask");
    row3->addWidget(cB_ask);
    row3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pb_yes = button(gb2_2, "pb_yes");
    row3->addWidget(pb_yes);
    pb_no = button(gb2_2, "pb_no");
    row3->addWidget(pb_no);
    l3->addLayout(row3);
    w_stack->addWidget(page_3);

    // Return must never answer Yes by accident: only No is a default button.
    pb_ok1->setAutoDefault(false);
    pb_ok2->setAutoDefault(false);
    pb_yes->setAutoDefault(false);
    pb_no->setDefault(true);

    retranslateUi(dialog);
    // Matches the initial value of the member page, so that currentPage and the stack agree before
    // the first selectPage.
    w_stack->setCurrentIndex(MessageDialog::QuestionPage);
}

// Can run again after a language change, but then puts the standard text back into sl_info1,
// replacing one set by execPage. The labels sl_info2 and sl_infoQuestion are left as they are.
void ProgressForm::retranslateUi(QDialog *dialog)
{
    auto tr = [](const char *text) { return QCoreApplication::translate("ProgressForm", text); };
    dialog->setWindowTitle(tr("Information"));
    for (QGroupBox *box : {gb1, gb2, gb2_2}) {
        box->setTitle(tr("Note"));
    }
    cB_show1->setText(tr("Do not show this again."));
    sl_info1->setText(tr("Please wait while the scan project is being opened."));
    pb_ok1->setText(tr("Ok"));
    cB_show2->setText(tr("Do not show this again."));
    pb_ok2->setText(tr("Ok"));
    cB_ask->setText(tr("Do not ask me again."));
    pb_yes->setText(tr("Yes"));
    pb_no->setText(tr("No"));
}

MessageDialog::MessageDialog(QWidget *parent)
    : QDialog(parent)
{
    ui.setupUi(this);
}

MessageDialog::~MessageDialog() = default;

// Scales both numbers by 100, since the bar counts in whole numbers: 2.5 of 4 becomes 250 of 400.
// Digits beyond the second decimal are cut off. The maximum goes first because QProgressBar
// ignores a value outside its current range.
void MessageDialog::changeProgress(const QString &format, float value, float maximum)
{
    ui.progress1->setMaximum(static_cast<int>(maximum * 100.0f));
    ui.progress1->setValue(static_cast<int>(value * 100.0f));
    ui.progress1->setFormat(format);
}

bool MessageDialog::isAborted() const
{
    return aborted;
}

void MessageDialog::selectPage(Page newPage)
{
    aborted = false;
    page = newPage;
    ui.w_stack->setCurrentIndex(newPage);
    QCheckBox *box = newPage == NotePage ? ui.cB_show2 : newPage == QuestionPage ? ui.cB_ask : nullptr;
    if (box) {
        // If a page is selected while runWith is listening, the unticking would reach onButton as
        // if the user had done it and set the flag of the current code again.
        const QSignalBlocker block(box);
        box->setChecked(false);
    }
}

MessageDialog::Page MessageDialog::currentPage() const
{
    return page;
}

void MessageDialog::setCode(int bit)
{
    code = bit;
}

int MessageDialog::getCode() const
{
    return code;
}

int MessageDialog::execPage(bool show, const QString &text)
{
    // Also takes away a window that was shown without blocking; the caller goes on as if the user
    // had agreed.
    if (!show) {
        hide();
        return QMessageBox::Yes;
    }
    switch (page) {
    case NotePage:
        ui.pb_ok2->setVisible(true);
        ui.cB_show2->setVisible(true);
        if (!text.isEmpty()) {
            ui.sl_info2->setText(text);
        }
        return runWith(ui.pb_ok2, nullptr, ui.cB_show2);
    case QuestionPage:
        ui.pb_yes->setVisible(true);
        ui.pb_no->setVisible(true);
        ui.cB_ask->setVisible(true);
        // The text argument is not used on this page: sl_infoQuestion must be filled beforehand.
        return runWith(ui.pb_yes, ui.pb_no, ui.cB_ask);
    case ProgressPage: {
        // Replaces a busy bar or a range left by changeProgress, such as 0 to 400.
        ui.progress1->setRange(0, 100);
        ui.pb_ok1->setVisible(true);
        ui.cB_show1->setVisible(true);
        ui.sl_info1->setText(text);
        const int result = runWith(ui.pb_ok1, nullptr, ui.cB_show1);
        // A later progress window has nothing to confirm.
        ui.pb_ok1->setVisible(false);
        ui.cB_show1->setVisible(false);
        return result;
    }
    }
    return 0;
}

int MessageDialog::runWith(QPushButton *yes, QPushButton *no, QCheckBox *box)
{
    QList<QMetaObject::Connection> connections;
    connections << connect(yes, &QPushButton::pressed, this, &MessageDialog::onButton);
    if (no) {
        connections << connect(no, &QPushButton::pressed, this, &MessageDialog::onButton);
    }
    connections << connect(box, &QCheckBox::stateChanged, this, &MessageDialog::onButton);
    // Ticked while the page was shown without the modal run, when nothing
    // listened yet: the choice still counts.
    if (box->isChecked() && code != 0) {
        ConfigFileHandler::getInstance()->setWaitFlag(static_cast<quint64>(code), false);
    }
    QCoreApplication::processEvents();
    if (no) {
        // Space acts on the widget with the focus, so here it answers No; the default button
        // chosen in setupUi covers Return.
        no->setFocus();
    }
    const int result = ModalAnswer::exec(*this);
    // Connections left in place would add up with each run, and one press would then call onButton
    // several times.
    for (const auto &c : connections) {
        disconnect(c);
    }
    return result;
}

// Tells the widgets apart by sender, so it has to be called through a signal. A check box takes
// effect at once and keeps its effect even if the user then answers No or closes the window: with
// code 8, ticking calls setWaitFlag(8, false) and unticking setWaitFlag(8, true).
void MessageDialog::onButton()
{
    QObject *from = sender();
    if (from == ui.pb_ok1 || from == ui.pb_ok2 || from == ui.pb_yes) {
        done(QMessageBox::Yes);
    } else if (from == ui.pb_no) {
        done(QMessageBox::No);
    } else if (auto *box = qobject_cast<QCheckBox *>(from)) {
        if (code != 0) {
            ConfigFileHandler::getInstance()->setWaitFlag(static_cast<quint64>(code), !box->isChecked());
        }
    }
}

// Sets the abort state before the base class handles the event, because QDialog rejects the window
// there: code reacting to the rejection already sees isAborted as true, and execPage returns 0.
void MessageDialog::closeEvent(QCloseEvent *event)
{
    qDebug().noquote() << QStringLiteral("Close button MessageDialog clocked -  code ") << code;
    aborted = true;
    QDialog::closeEvent(event);
}
