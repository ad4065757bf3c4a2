/*
 * Exercises the StandardMessages service and the one MessageDialog it reuses for notes, questions
 * and progress. For notes and questions, showMessage puts the dialog up and returns, and finalize
 * then runs it modally and delivers the answer; for progress codes finalize just hides it and
 * gives 0. Bits of the WaitFlags setting decide whether a note or question appears, and a cleared
 * bit makes finalize answer Yes unasked. Service, dialog and setting outlive a single test, so the
 * fixture resets them around each one.
 */
#include "MessageTestSupport.h"

#include "config/ConfigFileHandler.h"
#include "messages/MessageDialog.h"
#include "messages/StandardMessages.h"
#include "messages/StandardMessagesHelper.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace kvt_messages_StandardMessagesTest {

// Being inline, the namespace lets the tests below use its names unqualified.
inline namespace local {

// A third result, 0, is neither of these two: the dialog was closed or escaped, or there was
// nothing to ask.
constexpr int kYes = QMessageBox::Yes;
constexpr int kNo = QMessageBox::No;

// Starts each test with all message bits set and ends it with no answerer, no pending message and
// the bits set again.
class StandardMessagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // -1 has all bits set, so no message is suppressed by what an earlier run left in the
        // setting.
        config()->setLong(QStringLiteral("WaitFlags"), -1);
        service = StandardMessages::getInstance();
        dialog = service->getDialog();
    }
    void TearDown() override
    {
        // Cleared before finalize, so that no answerer whose captures ended with the test body can
        // still be called.
        ModalAnswer::setAnswerer({});
        // 0 is no wait-flag bit, so this ends a message without starting a modal run.
        service->finalize(0);
        config()->setLong(QStringLiteral("WaitFlags"), -1);
    }
    static std::shared_ptr<ConfigFileHandler> config() { return ConfigFileHandler::getInstance(); }
    // Reads the setting anew on each call, so a change made by the dialog during a modal run is
    // seen at once.
    static bool bit(quint64 mask) { return config()->getWaitFlag(mask); }

    // Looks the button up by object name, not by label as buttonNamed does.
    static void click(QDialog &d, const char *name)
    {
        auto *b = d.findChild<QAbstractButton *>(QLatin1String(name));
        // A failed assertion leaves only this function, not the calling test, so the answerer
        // carries on with its next step.
        ASSERT_NE(b, nullptr) << name;
        b->click();
    }

    std::shared_ptr<StandardMessages> service;
    // Shares ownership with the service, so a test that expects the dialog to be destroyed must
    // reset this pointer too.
    std::shared_ptr<MessageDialog> dialog;
};

} // namespace

// The answerer rejects, so a Yes can only come from the cleared bit and not from a dialog that
// ran.
TEST_F(StandardMessagesTest, NoteWithItsBitClearShowsNothingAndAnswersYes)
{
    config()->setWaitFlag(256, false);
    kvtest::Answering answer([](QDialog &d) { d.reject(); });
    service->showMessage(256);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(service->finalize(256), kYes);
    EXPECT_EQ(answer.runs, 0);

    // Code 311 is switched by bit 16.
    config()->setWaitFlag(16, false);
    service->showMessage(311);
    EXPECT_FALSE(dialog->isVisible());
    // finalize takes the bit, 16, while showMessage takes the code, 311.
    EXPECT_EQ(service->finalize(16), kYes);
    EXPECT_EQ(answer.runs, 0);
}

TEST_F(StandardMessagesTest, AnswersOfNotesAndQuestions)
{
    struct Case {
        int code;
        // The value for finalize; it differs from the code only in the row for 311.
        int bit;
        const char *button; // nullptr: the title-bar close button
        int result;
    };
    // The last row has to be one that closes the dialog, because the check after the loop reads
    // the aborted state it leaves behind.
    const Case cases[] = {
        {256, 256, "pb_ok2", kYes},     {311, 16, "pb_ok2", kYes},  {4096, 4096, "pb_yes", kYes},
        {4096, 4096, "pb_no", kNo},     {8192, 8192, "pb_no", kNo}, {1024, 1024, nullptr, 0},
        {8192, 8192, nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        SCOPED_TRACE(c.button ? c.button : "close");
        kvtest::Answering answer([&c](QDialog &d) {
            if (c.button) {
                click(d, c.button);
            } else {
                d.close();
            }
        });
        service->showMessage(c.code);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(service->finalize(c.bit), c.result);
        EXPECT_EQ(answer.runs, 1);
        EXPECT_FALSE(dialog->isVisible());
        // Pressing No is an answer and not an abort; only closing sets this state.
        EXPECT_EQ(dialog->isAborted(), c.button == nullptr);
        // The bit was not touched.
        EXPECT_TRUE(bit(static_cast<quint64>(c.bit)));
    }
    // Aborted holds until the next page is selected.
    EXPECT_TRUE(dialog->isAborted());
    service->showMessage(313);
    EXPECT_FALSE(dialog->isAborted());
    service->finalize(313);
}

// Escape gives 0 on the note page and on the question page alike, and leaves the bit set so the
// message appears again next time.
TEST_F(StandardMessagesTest, EscapeAnswersZero)
{
    kvtest::Answering answer([](QDialog &d) { kvtest::pressKey(d, Qt::Key_Escape); });
    for (int code : {256, 4096}) {
        service->showMessage(code);
        EXPECT_EQ(service->finalize(code), 0) << code;
        EXPECT_TRUE(bit(static_cast<quint64>(code)));
    }
    EXPECT_EQ(answer.runs, 2);
}

TEST_F(StandardMessagesTest, CodesThatAreNoWaitFlagBitAnswerZero)
{
    kvtest::Answering answer([](QDialog &d) { d.accept(); });
    // 257 combines two bits, and 311 and 313 are message codes. 16384 is a flag, but its dialog
    // runs inside showMessage, so finalize has nothing to ask.
    for (int code : {0, 1, 256 + 1, 311, 313, 16384, 32768}) {
        EXPECT_EQ(service->finalize(code), 0) << code;
    }
    EXPECT_EQ(answer.runs, 0);
}

TEST_F(StandardMessagesTest, DoNotShowAgainWritesTheBitAtOnce)
{
    // Both start with the opposite of the expected value, so the checks fail if the answerer never
    // runs.
    bool afterTick = true;
    bool afterUntick = false;
    kvtest::Answering answer([&](QDialog &d) {
        auto *box = d.findChild<QCheckBox *>(QStringLiteral("cB_show2"));
        box->click();
        // Read while the dialog is still open, to show that the bit is written on the click and
        // does not wait for the OK button. Three clicks leave the box ticked and the bit cleared.
        afterTick = bit(256);
        box->click();
        afterUntick = bit(256);
        box->click();
        click(d, "pb_ok2");
    });
    service->showMessage(256);
    EXPECT_EQ(service->finalize(256), kYes);
    EXPECT_FALSE(afterTick);
    EXPECT_TRUE(afterUntick);
    EXPECT_FALSE(bit(256));
    EXPECT_TRUE(bit(512)) << "other bits stay";

    // From then on nothing is asked.
    service->showMessage(256);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(service->finalize(256), kYes);
    EXPECT_EQ(answer.runs, 1);
}

// Ticking the box affects later calls only: this run still returns the No that was pressed, and
// the next finalize gives Yes without a run.
TEST_F(StandardMessagesTest, QuestionTickedDoNotAskReturnsThePressedButtonThenYes)
{
    kvtest::Answering answer([](QDialog &d) {
        // Ticked first, because the click on pb_no ends the modal run.
        click(d, "cB_ask");
        click(d, "pb_no");
    });
    service->showMessage(4096);
    EXPECT_EQ(service->finalize(4096), kNo);
    EXPECT_FALSE(bit(4096));
    service->showMessage(4096);
    EXPECT_EQ(service->finalize(4096), kYes);
    EXPECT_EQ(answer.runs, 1);
}

TEST_F(StandardMessagesTest, TickedBeforeTheModalRunStillCounts)
{
    kvtest::Answering answer([](QDialog &d) { click(d, "pb_ok2"); });
    service->showMessage(1024);
    // The user ticks while the caller still works.
    dialog->ui.cB_show2->setChecked(true);
    // finalize must keep a tick made after showMessage; resetting the box when the modal run
    // starts would lose it.
    EXPECT_EQ(service->finalize(1024), kYes);
    EXPECT_FALSE(bit(1024));
}

// Notes share one check box, so the tick left by 256 must be gone when 512 is shown, and removing
// it must not clear bit 512.
TEST_F(StandardMessagesTest, AnotherNoteStartsUnticked)
{
    kvtest::Answering answer([](QDialog &d) {
        click(d, "cB_show2");
        click(d, "pb_ok2");
    });
    service->showMessage(256);
    service->finalize(256);
    ASSERT_FALSE(bit(256));
    service->showMessage(512);
    EXPECT_FALSE(dialog->ui.cB_show2->isChecked());
    // Replaces the first answerer, which would tick the box again and clear the bit checked below.
    ModalAnswer::setAnswerer([](QDialog &d) { click(d, "pb_ok2"); });
    EXPECT_EQ(service->finalize(512), kYes);
    EXPECT_TRUE(bit(512));
}

TEST_F(StandardMessagesTest, ReturnOnTheQuestionPageAnswersNo)
{
    kvtest::Answering answer([](QDialog &d) { kvtest::pressKey(d, Qt::Key_Return); });
    for (int code : {4096, 8192}) {
        service->showMessage(code);
        EXPECT_EQ(service->finalize(code), kNo) << code;
        EXPECT_TRUE(bit(static_cast<quint64>(code)));
    }
    EXPECT_EQ(answer.runs, 2);
}

// The second progress code takes over the same window, so its title and text replace those of 309
// and one finalize is enough for both calls.
TEST_F(StandardMessagesTest, TwoProgressCodesAndOneFinalizeLeaveOneHiddenWindow)
{
    // Counted before the first message; an equal count at the end shows that no further top-level
    // widget was left behind.
    const auto windowsBefore = QApplication::topLevelWidgets().size();
    service->showMessage(309);
    service->showMessage(237);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Save processing"));
    EXPECT_EQ(dialog->ui.sl_info1->text(), QStringLiteral("Please wait while the file is being saved."));
    int visible = 0;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        visible += w->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(visible, 1);
    EXPECT_EQ(service->finalize(237), 0);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
    EXPECT_EQ(dialog->ui.progress1->maximum(), 0) << "finalize leaves a busy bar";
}

// Code 203 opens a message box from within showMessage. The progress dialog has to be hidden
// before that box runs and stays hidden afterwards, yet the caller may still finalize its own
// code.
TEST_F(StandardMessagesTest, MessageBoxDuringProgressHidesIt)
{
    bool progressVisibleDuringBox = true;
    kvtest::Answering answer([&](QDialog &d) {
        progressVisibleDuringBox = dialog->isVisible();
        d.accept();
    });
    service->showMessage(313);
    ASSERT_TRUE(dialog->isVisible());
    service->showMessage(203);
    EXPECT_EQ(answer.runs, 1);
    EXPECT_FALSE(progressVisibleDuringBox);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(service->finalize(313), 0);
    EXPECT_FALSE(dialog->isVisible());
}

// Both numbers are scaled by 100 for the integer bar: 3 of 8 becomes 300 of 800. The text is shown
// as the format of the bar, and finalize empties it.
TEST_F(StandardMessagesTest, ChangeProgressCountsInHundredths)
{
    service->showMessage(237);
    dialog->changeProgress(QStringLiteral("Save 3 of 8"), 3.0f, 8.0f);
    EXPECT_EQ(dialog->ui.progress1->maximum(), 800);
    EXPECT_EQ(dialog->ui.progress1->value(), 300);
    EXPECT_EQ(dialog->ui.progress1->format(), QStringLiteral("Save 3 of 8"));
    service->finalize(237);
    EXPECT_EQ(dialog->ui.progress1->format(), QString());
}

// The helper shows its message on construction and ends it on destruction. An inner helper that
// finds the dialog visible only logs this, so the outer title stays and the outer scope alone
// hides the dialog.
TEST_F(StandardMessagesTest, HelperShowsForItsScopeAndNeverTwice)
{
    {
        StandardMessagesHelper outer(313);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Open scan project"));
        kvtest::LogCapture log;
        {
            StandardMessagesHelper inner(237);
            EXPECT_TRUE(log.contains(QStringLiteral("MessageDialog already visible")));
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Open scan project"));
        }
        EXPECT_TRUE(dialog->isVisible()) << "the inner helper closes nothing";
    }
    EXPECT_FALSE(dialog->isVisible());
}

// The parent is set only while a message is up. A dialog that kept it would be destroyed together
// with that window, as Qt deletes children with their parent.
TEST_F(StandardMessagesTest, DialogHasNoParentBetweenMessages)
{
    QWidget window;
    window.show();
    service->showMessage(313, &window);
    EXPECT_EQ(dialog->parentWidget(), &window);
    EXPECT_TRUE(dialog->isWindow());
    service->finalize(313);
    EXPECT_EQ(dialog->parentWidget(), nullptr);
}

TEST_F(StandardMessagesTest, ActiveProgressWindowIsNeverItsOwnParent)
{
    QWidget window;
    window.show();
    service->showMessage(313, &window);
    // Makes the dialog itself the active window, so the next call without a parent must not choose
    // it.
    QApplication::setActiveWindow(dialog.get());
    service->showMessage(237);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->parentWidget(), &window);
    // A widget inside the dialog is no valid parent either; the window from the first call is
    // kept.
    service->showMessage(237, dialog->ui.sl_info1);
    EXPECT_EQ(dialog->parentWidget(), &window);
    EXPECT_EQ(service->finalize(237), 0);
    EXPECT_EQ(dialog->parentWidget(), nullptr);
}

TEST_F(StandardMessagesTest, ParentWindowClosedWhileProgressIsUp)
{
    auto window = std::make_unique<QWidget>();
    service->showMessage(313, window.get());
    window.reset(); // takes the dialog with it
    // The dialog is already gone here, so finalize has to cope without it and still give 0.
    EXPECT_EQ(service->finalize(313), 0);
    service->showMessage(237);
    EXPECT_TRUE(service->getDialog()->isVisible());
    EXPECT_EQ(service->getDialog()->windowTitle(), QStringLiteral("Save processing"));
    EXPECT_EQ(service->finalize(237), 0);
    // Fetches the dialog the service holds now, since this pointer dates from before the window
    // was closed.
    dialog = service->getDialog();
}

// This code needs no finalize: showMessage runs the modal dialog itself, and only while bit 16384
// is set.
TEST_F(StandardMessagesTest, FirstStartCodeRunsTheFirstStartDialogWhileItsBitIsSet)
{
    QStringList shown;
    kvtest::Answering answer([&shown](QDialog &d) {
        shown << d.objectName();
        EXPECT_TRUE(d.isModal());
        d.reject();
    });
    config()->setWaitFlag(16384, false);
    service->showMessage(16384);
    EXPECT_EQ(answer.runs, 0);
    config()->setWaitFlag(16384, true);
    service->showMessage(16384);
    EXPECT_EQ(shown, QStringList{QStringLiteral("FirstInitForm")});
    // The caller clears the bit; the service's own dialog stays hidden.
    EXPECT_TRUE(bit(16384));
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(StandardMessagesTest, ReleasingTheServiceDestroysItsDialog)
{
    // A weak pointer observes the dialog without keeping it alive. The fixture's two pointers must
    // be dropped before releaseInstance for the dialog to be destroyed.
    const std::weak_ptr<MessageDialog> old = dialog;
    dialog.reset();
    service.reset();
    StandardMessages::releaseInstance();
    EXPECT_TRUE(old.expired());
    // Fetched again because the checks below and TearDown both use the service.
    service = StandardMessages::getInstance();
    dialog = service->getDialog();
    EXPECT_FALSE(dialog->isVisible());
    service->showMessage(313);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(service->finalize(313), 0);
}

} // namespace kvt_messages_StandardMessagesTest
