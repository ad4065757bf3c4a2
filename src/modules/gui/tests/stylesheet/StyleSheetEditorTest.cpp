#include "stylesheet/StyleSheetEditor.h"

#include "app/QuarvindApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace kvt_stylesheet_StyleSheetEditorTest {

inline namespace local {

class StyleSheetEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = QuarvindApplication::currentDataPath();
        QDir().mkpath(folder);
        StyleSheetEditor::setBeeper([this] { ++beeps; });
    }
    void TearDown() override
    {
        StyleSheetEditor::setBeeper({});
        qApp->setStyleSheet(QString());
    }

    template <class T>
    T *child(StyleSheetEditor &editor, const char *name)
    {
        return editor.findChild<T *>(QString::fromLatin1(name));
    }

    QString folder;
    int beeps = 0;
};

} // namespace

TEST_F(StyleSheetEditorTest, WholeWordCaseInsensitiveSearchWrapsOnce)
{
    StyleSheetEditor editor;
    auto *text = child<QPlainTextEdit>(editor, "styleTextEdit");
    auto *search = child<QLineEdit>(editor, "le_searchtext");
    auto *find = child<QPushButton>(editor, "pb_findnext");
    auto *replace = child<QPushButton>(editor, "pb_replace");
    auto *with = child<QLineEdit>(editor, "le_replacetext");
    text->setPlainText(QStringLiteral("QLabel { color: red; }\nQLabelX { color: RED; }\nred2 { }"));

    const struct {
        const char *needle;
        int hitsInTwoPresses; // selections seen over two presses
        int beeps;
    } cases[] = {
        {"red", 2, 0},     // "red" and "RED"; "red2" is inside a word
        {"QLabel", 2, 0},  // one hit, found again after the wrap
        {"Label", 0, 2},   // only inside words
        {"missing", 0, 2}, // beeps on every press
    };
    for (const auto &c : cases) {
        beeps = 0;
        text->moveCursor(QTextCursor::Start);
        search->setText(QString::fromLatin1(c.needle));
        int hits = 0;
        for (int press = 0; press < 2; ++press) {
            emit find->pressed();
            if (text->textCursor().hasSelection()) {
                EXPECT_EQ(text->textCursor().selectedText().toLower(), QString::fromLatin1(c.needle).toLower());
                ++hits;
            }
        }
        EXPECT_EQ(hits, c.hitsInTwoPresses) << c.needle;
        EXPECT_EQ(beeps, c.beeps) << c.needle;
    }

    // Replace next replaces the next hit only; with no hit nothing changes.
    text->moveCursor(QTextCursor::Start);
    search->setText(QStringLiteral("red"));
    with->setText(QStringLiteral("blue"));
    emit replace->pressed();
    EXPECT_EQ(text->toPlainText(), QStringLiteral("QLabel { color: blue; }\nQLabelX { color: RED; }\nred2 { }"));
    search->setText(QStringLiteral("green"));
    beeps = 0;
    emit replace->pressed();
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("QLabel { color: blue; }\nQLabelX { color: RED; }\nred2 { }"));

    // Shift+F puts the focus in the search field with its text selected.
    editor.show();
    QApplication::setActiveWindow(&editor);
    QKeyEvent shiftF(QEvent::KeyPress, Qt::Key_F, Qt::ShiftModifier);
    QApplication::sendEvent(&editor, &shiftF);
    EXPECT_TRUE(search->hasFocus());
    EXPECT_EQ(search->selectedText(), QStringLiteral("green"));
    // Shift is let go again. Qt takes the application's keyboard state from
    // the last key press only, so a press without key or modifier says so;
    // later tests read that state (Shift constrains the viewers' clicks).
    QKeyEvent shiftUp(QEvent::KeyPress, 0, Qt::NoModifier);
    QApplication::sendEvent(&editor, &shiftUp);
    EXPECT_EQ(QGuiApplication::keyboardModifiers(), Qt::NoModifier);
}

TEST_F(StyleSheetEditorTest, SavingKeepsTheFirstBackupAndUtf8Text)
{
    const QString name = QStringLiteral("look.qss");
    const QString path = folder + QLatin1Char('/') + name;
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".bak"));
    {
        QFile original(path);
        ASSERT_TRUE(original.open(QIODevice::WriteOnly));
        original.write("QLabel { color: red; }");
    }
    StyleSheetEditor editor;
    auto *sheets = child<QComboBox>(editor, "cb_styleSheet");
    auto *text = child<QPlainTextEdit>(editor, "styleTextEdit");
    auto *save = child<QPushButton>(editor, "pb_saveAndApply");
    ASSERT_EQ(sheets->itemText(0), QStringLiteral("Default"));
    const int index = sheets->findText(name);
    ASSERT_GE(index, 1);
    sheets->setCurrentIndex(index);
    editor.onLoadStyleSheet(name);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("QLabel { color: red; }"));
    EXPECT_EQ(qApp->styleSheet(), QStringLiteral("QLabel { color: red; }"));

    const QString first = QStringLiteral("/* 12 m\u00B2 */ QLabel { color: green; }");
    text->setPlainText(first);
    emit save->pressed();
    text->setPlainText(QStringLiteral("QLabel { color: blue; }"));
    emit save->pressed();
    QFile backup(path + QStringLiteral(".bak"));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), QByteArray("QLabel { color: red; }"));

    text->setPlainText(first);
    emit save->pressed();
    text->clear();
    editor.onLoadStyleSheet(name);
    EXPECT_EQ(text->toPlainText(), first);

    // "Default" names no file: no style sheet, an empty editor.
    editor.onLoadStyleSheet(QStringLiteral("Default"));
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_TRUE(text->toPlainText().isEmpty());
}

} // namespace kvt_stylesheet_StyleSheetEditorTest
