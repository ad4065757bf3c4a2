/*
 * Runs QuestionMessage::question with scripted answers and checks both the box that appears and
 * the value that comes back. An Answering object supplies the reaction for each modal run, so it
 * has to be in place before question() is called; it records the look of the box first and only
 * then lets the test press a key or a button. The table holds the plain Yes/No questions, and
 * later tests reuse their codes to pin what Return, Escape and closing answer. Fill-ins, questions
 * with their own buttons and an unknown code are checked separately.
 */
#include "MessageTestSupport.h"

#include "messages/QuestionMessage.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace kvt_messages_QuestionMessageTest {

namespace {

// Passed for every code, even for 508, 510 and 515, which show buttons of their own and may answer
// YesToAll or Abort, values outside this set.
constexpr QMessageBox::StandardButtons kYesNo = QMessageBox::Yes | QMessageBox::No;

struct QuestionCase {
    int code;
    const char *text; // %APP%: the application name
    // NoButton means the box has no default button at all, so Return must not answer it.
    QMessageBox::StandardButton preselected;
};

// The always-asked questions, their texts and the button Return answers.
const QuestionCase kQuestions[] = {
    {243, "The project has been archived to the zip file.<br>Do you like to delete the project?", QMessageBox::No},
    {500, "The current registration will be lost.<br>Do you want to continue?", QMessageBox::NoButton},
    {501, "The current project will be saved and closed.<br>Do you want to continue?", QMessageBox::NoButton},
    {502, "Are you sure to remove the scan(s) permanently?", QMessageBox::NoButton},
    {503, "The scan or some scans are registered or disabled. Search anyway?", QMessageBox::Yes},
    {504, "Are the new scans registered?", QMessageBox::Yes},
    {505, "Are you sure?", QMessageBox::NoButton},
    {506, "Do you like to regenerate all jobs using the new scans?", QMessageBox::No},
    {507, "A scan with this name already exists. Do you like to import the scan anyway?", QMessageBox::No},
    {509, "An other instance of  is running already.<br>Do you like to kill the instance?", QMessageBox::No},
    {511,
     "Some active scans does not have features of the requested type available. You can measure targets, spheres "
     "and points by yourself or:<br><br>Do you like to search automatically?",
     QMessageBox::Yes},
    {512, "Do you really want to delete this item?<br>Note: It can't be reimported.", QMessageBox::No},
    {513,
     "The selected image can not be merged. Not enougth memory or the image size exceeded 2 GB.<br><br>Do you want "
     "to split it?",
     QMessageBox::Yes},
    {514, "The project will be closed and renamed if possible.<br><br>Are you sure?", QMessageBox::Yes},
    {516,
     "The project file needs to be updated. You are not able to open this project in older versions of %APP% "
     "anymore.<br><br>Are you sure?",
     QMessageBox::Yes},
    {517,
     "Delete 3D Viewer data to free up disk space. The data has to be recalculated when the 3D Viewer is opened "
     "again.<br><br>Are you sure?",
     QMessageBox::No},
    {601, "Do you want to copy the zrdx scans to the new project?", QMessageBox::NoButton},
    {602, "Close %APP%.<br>These running jobs will be stopped:<br><br><br><br>Are you sure?", QMessageBox::Yes},
};

// Fills in the application name when a test runs, because the static table is built without it.
// Text without the placeholder comes back unchanged.
QString expected(const char *text)
{
    return QString::fromLatin1(text).replace(QStringLiteral("%APP%"), QCoreApplication::applicationName());
}

} // namespace

// Asks each question without fill-ins. That is why the expected text of 509 has two spaces where a
// name would go, and 602 has four breaks in a row around an empty job list.
TEST(QuestionMessageTest, EveryStandardQuestion)
{
    for (const QuestionCase &c : kQuestions) {
        SCOPED_TRACE(c.code);
        // Read inside the modal run because SeenBox keeps only the label of the default button,
        // not its StandardButton value.
        QMessageBox::StandardButton defaultSeen = QMessageBox::NoButton;
        kvtest::Answering answer([&](QDialog &d) {
            auto &box = static_cast<QMessageBox &>(d);
            defaultSeen = box.defaultButton() ? box.standardButton(box.defaultButton()) : QMessageBox::NoButton;
            // Yes is pressed whatever the default is, so a result of Yes for a row that preselects
            // No proves that the pressed button decides.
            box.button(QMessageBox::Yes)->click();
        });
        EXPECT_EQ(QuestionMessage::question(c.code, nullptr, kYesNo), QMessageBox::Yes);
        // Stops here when no box ran, since the recorded fields below would only hold their
        // initial values.
        ASSERT_EQ(answer.runs, 1);
        EXPECT_EQ(answer.last.text, expected(c.text));
        EXPECT_EQ(answer.last.title, QStringLiteral("Question"));
        EXPECT_EQ(answer.last.icon, QMessageBox::Question);
        EXPECT_EQ(answer.last.buttons.size(), 2);
        EXPECT_EQ(defaultSeen, c.preselected);
        EXPECT_TRUE(QuestionMessage::contains(c.code));
    }
}

// The default button decides what a hasty Return does: No for the first group of codes, Yes for
// the second.
TEST(QuestionMessageTest, ReturnAnswersNoForDestructiveQuestions)
{
    kvtest::Answering answer([](QDialog &d) { kvtest::pressKey(d, Qt::Key_Return); });
    for (int code : {243, 506, 507, 509, 512, 517}) {
        // A fill-in is passed as well, to show that additional text does not change the default
        // button.
        EXPECT_EQ(QuestionMessage::question(code, nullptr, kYesNo, {QStringLiteral("x")}), QMessageBox::No) << code;
    }
    for (int code : {503, 504, 602}) {
        EXPECT_EQ(QuestionMessage::question(code, nullptr, kYesNo), QMessageBox::Yes) << code;
    }
}

// Return has to leave these boxes open, so the answerer needs Escape afterwards to end the modal
// run. The No that comes back is therefore the answer of Escape.
TEST(QuestionMessageTest, ReturnAnswersNothingWhereNoButtonIsPreselected)
{
    for (int code : {500, 501, 502, 505, 601}) {
        bool openAfterReturn = false;
        kvtest::Answering answer([&](QDialog &d) {
            kvtest::pressKey(d, Qt::Key_Return);
            // Must be read between the two keys; after Escape the box is closed in any case.
            openAfterReturn = d.isVisible();
            kvtest::pressKey(d, Qt::Key_Escape);
        });
        EXPECT_EQ(QuestionMessage::question(code, nullptr, kYesNo), QMessageBox::No) << code;
        EXPECT_TRUE(openAfterReturn) << code;
    }
}

// Code 504 preselects Yes, so a No here cannot come from the default button.
TEST(QuestionMessageTest, EscapeAndCloseAnswerNo)
{
    kvtest::Answering escape([](QDialog &d) { kvtest::pressKey(d, Qt::Key_Escape); });
    EXPECT_EQ(QuestionMessage::question(504, nullptr, kYesNo), QMessageBox::No);
    kvtest::Answering close([](QDialog &d) { d.close(); });
    EXPECT_EQ(QuestionMessage::question(504, nullptr, kYesNo), QMessageBox::No);
}

TEST(QuestionMessageTest, OptionalFillIns)
{
    kvtest::Answering answer([](QDialog &d) { kvtest::pressKey(d, Qt::Key_Escape); });
    const QString sentence =
        QStringLiteral("A scan with this name already exists. Do you like to import the scan anyway?");
    QuestionMessage::question(507, nullptr, kYesNo);
    EXPECT_EQ(answer.last.text, sentence);
    // Fill-ins are escaped before they enter the rich text: "<7>" becomes "&lt;7&gt;" and "&"
    // becomes "&amp;", so a scan name is shown literally and not read as markup. The two breaks
    // appear only when there is a fill-in.
    QuestionMessage::question(507, nullptr, kYesNo, {QStringLiteral("Scan <7> & co")});
    EXPECT_EQ(answer.last.text, sentence + QStringLiteral("<br><br>Scan &lt;7&gt; &amp; co"));
    EXPECT_EQ(answer.last.format, Qt::RichText);

    // The inner list is a single fill-in whose entries are joined by one break, so two paths give
    // two lines under the question.
    QuestionMessage::question(243, nullptr, kYesNo,
                              {QStringList{QStringLiteral("/p/a.qvp"), QStringLiteral("/p/a")}});
    EXPECT_TRUE(answer.last.text.endsWith(QStringLiteral("project?<br><br>/p/a.qvp<br>/p/a")));

    // Here the fill-in goes into the middle of the sentence and is not appended after two breaks.
    QuestionMessage::question(509, nullptr, kYesNo, {QStringLiteral("Other")});
    EXPECT_TRUE(answer.last.text.startsWith(QStringLiteral("An other instance of Other is running")));

    // The end of the program names the jobs it stops, one a line.
    QuestionMessage::question(
        602, nullptr, kYesNo,
        {QStringList{QStringLiteral("Layout: A&B.kvo (running)"), QStringLiteral("Layout: C.kvo (queued)")}});
    EXPECT_EQ(answer.last.text,
              expected("Close %APP%.<br>These running jobs will be stopped:<br><br>"
                       "Layout: A&amp;B.kvo (running)<br>Layout: C.kvo (queued)<br><br>Are you sure?"));
}

// These questions return a value for each labelled button. Escape and Return must both end in
// Abort, so that points change only after a deliberate click.
TEST(QuestionMessageTest, OwnButtonQuestions)
{
    struct Case {
        int code;
        const char *text;
        const char *press; // nullptr: Escape, "": Return
        int result;
    };
    const Case cases[] = {
        {508, "Which 3D points you like to delete?", "Current view", QMessageBox::Yes},
        {508, "Which 3D points you like to delete?", "All available", QMessageBox::YesToAll},
        {508, "Which 3D points you like to delete?", "Abort", QMessageBox::Abort},
        {508, "Which 3D points you like to delete?", nullptr, QMessageBox::Abort},
        {515, "Which 3D points you like to project onto the elevation model?", "Selected", QMessageBox::YesToAll},
        {515, "Which 3D points you like to project onto the elevation model?", nullptr, QMessageBox::Abort},
        // Return never deletes or moves points: Abort is the default.
        {508, "Which 3D points you like to delete?", "", QMessageBox::Abort},
        {515, "Which 3D points you like to project onto the elevation model?", "", QMessageBox::Abort},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        SCOPED_TRACE(c.press ? (*c.press ? c.press : "Return") : "Escape");
        kvtest::Answering answer([&c](QDialog &d) {
            // The empty string is tested before the label lookup, because it stands for Return and
            // not for a button without text. A null pointer falls through to Escape.
            if (c.press && !*c.press) {
                kvtest::pressKey(d, Qt::Key_Return);
            } else if (c.press) {
                // The label must match exactly, as buttonNamed returns nullptr when no visible
                // button carries it.
                kvtest::buttonNamed(d, QLatin1String(c.press))->click();
            } else {
                kvtest::pressKey(d, Qt::Key_Escape);
            }
        });
        EXPECT_EQ(QuestionMessage::question(c.code, nullptr, kYesNo), c.result);
        EXPECT_EQ(answer.last.text, QLatin1String(c.text));
        // Unlike the standard questions, these boxes have neither the "Question" title nor an
        // icon.
        EXPECT_EQ(answer.last.title, QString());
        EXPECT_EQ(answer.last.icon, QMessageBox::NoIcon);
    }
}

// Neither Escape nor closing may end question 510. Each pass tries both, notes that the box is
// still visible, and then clicks one button: pass 0 terminates and expects Yes, pass 1 expects No.
TEST(QuestionMessageTest, OtherInstanceEndsOnlyThroughItsTwoButtons)
{
    const QString app = QCoreApplication::applicationName();
    for (int choice = 0; choice < 2; ++choice) {
        bool stayedAfterEscape = false;
        bool stayedAfterClose = false;
        kvtest::Answering answer([&](QDialog &d) {
            kvtest::pressKey(d, Qt::Key_Escape);
            // Checked straight after each attempt, so a failure tells which of the two closed the
            // box.
            stayedAfterEscape = d.isVisible();
            d.close();
            stayedAfterClose = d.isVisible();
            kvtest::buttonNamed(d, choice == 0 ? QStringLiteral("Terminate and use %1").arg(app)
                                               : QStringLiteral("Use Kelvane"))
                ->click();
        });
        EXPECT_EQ(QuestionMessage::question(510, nullptr, kYesNo), choice == 0 ? QMessageBox::Yes : QMessageBox::No);
        EXPECT_TRUE(stayedAfterEscape);
        EXPECT_TRUE(stayedAfterClose);
        EXPECT_EQ(answer.last.buttons.size(), 2);
        EXPECT_EQ(answer.last.text, QStringLiteral("%1 is already running.<br>Do you want to terminate the current "
                                                   "instance<br>(Note: Changes may be lost.)<br>or use Kelvane "
                                                   "instead?")
                                        .arg(app));
    }
}

// An unlisted code must answer No without any modal run and leave the code in the log. The
// answerer would accept a box if one appeared, and the run count would show it.
TEST(QuestionMessageTest, UnknownCodeShowsNothingAndAnswersNo)
{
    kvtest::Answering answer([](QDialog &d) { d.accept(); });
    kvtest::LogCapture log;
    EXPECT_EQ(QuestionMessage::question(4711, nullptr, kYesNo), QMessageBox::No);
    EXPECT_EQ(answer.runs, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("4711")));
    EXPECT_FALSE(QuestionMessage::contains(4711));
}

} // namespace kvt_messages_QuestionMessageTest
