#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QCloseEvent;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

// The widgets of the form "ProgressForm": a stack of a progress page, a
// note page and a question page.
struct ProgressForm {
    QVBoxLayout *verticalLayout = nullptr;
    QStackedWidget *w_stack = nullptr;
    QWidget *page_0 = nullptr; // progress
    QGroupBox *gb1 = nullptr;
    QProgressBar *progress1 = nullptr;
    QCheckBox *cB_show1 = nullptr;
    QLabel *sl_info1 = nullptr;
    QPushButton *pb_ok1 = nullptr;
    QWidget *page_1 = nullptr; // note
    QGroupBox *gb2 = nullptr;
    QLabel *sl_info2 = nullptr;
    QCheckBox *cB_show2 = nullptr;
    QPushButton *pb_ok2 = nullptr;
    QWidget *page_3 = nullptr; // question
    QGroupBox *gb2_2 = nullptr;
    QLabel *sl_infoQuestion = nullptr;
    QCheckBox *cB_ask = nullptr;
    QPushButton *pb_yes = nullptr;
    QPushButton *pb_no = nullptr;

    // Builds the widgets into the dialog; leaves the question page current.
    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};

// The message service's one dialog: progress windows, switchable notes and
// switchable questions. Shown without blocking while the caller works, and
// run modally by execPage when the caller wants the answer.
class MessageDialog : public QDialog
{
    Q_OBJECT
public:
    // Indices of the pages in the stack.
    enum Page { ProgressPage = 0, NotePage = 1, QuestionPage = 2 };

    explicit MessageDialog(QWidget *parent = nullptr);
    ~MessageDialog() override;

    // Turns the progress bar into a counter of value out of maximum; the
    // format is the bar's text, already filled in by the caller.
    void changeProgress(const QString &format, float value, float maximum);
    // True after the user closed the window with the title-bar button,
    // until the next page is selected.
    bool isAborted() const;

    // Makes the page current and clears the aborted state. Selecting the
    // note or question page unticks its check box: the page is only shown
    // while its bit is set.
    void selectPage(Page newPage);
    Page currentPage() const;

    // Wait-flag bit the check boxes write (0: none).
    void setCode(int bit);
    int getCode() const;

    // Runs the current page modally: without show, hides the dialog and
    // returns 0x4000; otherwise returns 0x4000 for Ok or Yes, 0x10000 for No
    // and 0 when the window was closed. A non-empty text replaces the note
    // text; on the progress page it is the label's text.
    int execPage(bool show, const QString &text);

    ProgressForm ui;

public slots:
    void onButton();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    int runWith(QPushButton *yes, QPushButton *no, QCheckBox *box);

    int code = 0;
    Page page = QuestionPage;
    bool aborted = false;
};
