/*
 * A small editor for the application's Qt style sheet, with a text area, search and replace, and
 * choices of widget style and sheet file. The constructor fills the two lists from QStyleFactory
 * and from the .qss files in the data folder, then connects the controls. Choosing a sheet loads
 * it into the text area and applies it at once; edited text takes effect only through the two
 * apply buttons, one of which also writes the file. Several slots serve more than one control and
 * use sender() to tell them apart, so calling them directly behaves differently from a signal.
 */
#include "stylesheet/StyleSheetEditor.h"

#include "InitQuarvind.h"
#include "app/QuarvindApplication.h"
#include "files/AtomicFile.h"
#include "stylesheet/StyleSheetFile.h"
#include "widgets/FormBuilders.h"

#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpacerItem>
#include <QSpinBox>
#include <QStyle>
#include <QStyleFactory>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// Holds the replacement for the system beep, one for all editors. It is empty until setBeeper is
// called, and onSearch then uses QApplication::beep.
std::function<void()> &beeper()
{
    static std::function<void()> b;
    return b;
}

QString dataFolder()
{
    return QuarvindApplication::currentDataPath();
}

} // namespace

// Builds the widgets in code. Each one gets the form or a group box as its parent, and Qt deletes
// children with their parent, so nothing here has to be freed by hand.
void StyleSheetEditor::Form::setupUi(QWidget *form)
{
    form->setObjectName(QStringLiteral("StyleSheetEditor"));
    form->resize(654, 447);
    form->setWindowTitle(QStringLiteral("Form"));
    horizontalLayout = new QHBoxLayout(form);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));

    groupBox = new QGroupBox(StyleSheetEditor::tr("Editor"), form);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    verticalLayout = new QVBoxLayout(groupBox);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    styleTextEdit = new QPlainTextEdit(groupBox);
    styleTextEdit->setObjectName(QStringLiteral("styleTextEdit"));
    verticalLayout->addWidget(styleTextEdit);
    // Created without a parent; addLayout below hands it to verticalLayout.
    gridLayout_2 = new QGridLayout;
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    gridLayout_2->addWidget(label(groupBox, "label_2", StyleSheetEditor::tr("Search:")), 0, 0);
    le_searchtext = new QLineEdit(groupBox);
    le_searchtext->setObjectName(QStringLiteral("le_searchtext"));
    gridLayout_2->addWidget(le_searchtext, 0, 1);
    pb_findnext = new QPushButton(StyleSheetEditor::tr("Find next"), groupBox);
    pb_findnext->setObjectName(QStringLiteral("pb_findnext"));
    gridLayout_2->addWidget(pb_findnext, 0, 2);
    gridLayout_2->addWidget(label(groupBox, "label_3", StyleSheetEditor::tr("Replace:")), 1, 0);
    le_replacetext = new QLineEdit(groupBox);
    le_replacetext->setObjectName(QStringLiteral("le_replacetext"));
    gridLayout_2->addWidget(le_replacetext, 1, 1);
    pb_replace = new QPushButton(StyleSheetEditor::tr("Replace next"), groupBox);
    pb_replace->setObjectName(QStringLiteral("pb_replace"));
    gridLayout_2->addWidget(pb_replace, 1, 2);
    verticalLayout->addLayout(gridLayout_2);
    horizontalLayout->addWidget(groupBox);

    groupBox_2 = new QGroupBox(StyleSheetEditor::tr("Control"), form);
    groupBox_2->setObjectName(QStringLiteral("groupBox_2"));
    gridLayout = new QGridLayout(groupBox_2);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->addWidget(label(groupBox_2, "label", StyleSheetEditor::tr("FontSize:")), 0, 0);
    sb_fontSize = new QSpinBox(groupBox_2);
    sb_fontSize->setObjectName(QStringLiteral("sb_fontSize"));
    sb_fontSize->setValue(9);
    sb_fontSize->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    gridLayout->addWidget(sb_fontSize, 0, 1);
    QLabel *styleLabel = label(groupBox_2, "label_7", StyleSheetEditor::tr("Style:"));
    styleLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    gridLayout->addWidget(styleLabel, 1, 0);
    cb_style = new QComboBox(groupBox_2);
    cb_style->setObjectName(QStringLiteral("cb_style"));
    cb_style->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    gridLayout->addWidget(cb_style, 1, 1);
    QLabel *sheetLabel = label(groupBox_2, "label_8", StyleSheetEditor::tr("Style Sheet:"));
    sheetLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    gridLayout->addWidget(sheetLabel, 2, 0);
    cb_styleSheet = new QComboBox(groupBox_2);
    cb_styleSheet->setObjectName(QStringLiteral("cb_styleSheet"));
    // This entry does not end in .qss, so "Save & Apply" applies the text but writes no file while
    // it is selected.
    cb_styleSheet->addItem(StyleSheetEditor::tr("Default"));
    gridLayout->addWidget(cb_styleSheet, 2, 1);
    pb_saveAndApply = new QPushButton(StyleSheetEditor::tr("Save & Apply"), groupBox_2);
    pb_saveAndApply->setObjectName(QStringLiteral("pb_saveAndApply"));
    gridLayout->addWidget(pb_saveAndApply, 3, 1);
    // The stretching spacer takes the free height and pushes the Apply button to the bottom, away
    // from "Save & Apply".
    gridLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 1);
    pb_apply = new QPushButton(StyleSheetEditor::tr("Apply"), groupBox_2);
    pb_apply->setObjectName(QStringLiteral("pb_apply"));
    gridLayout->addWidget(pb_apply, 5, 1);
    horizontalLayout->addWidget(groupBox_2);
}

// The lists are filled and preselected before the signals are connected. The two combo boxes also
// use textActivated, which Qt emits only when the user picks an entry, so setting an index from
// code changes neither the style nor the sheet.
StyleSheetEditor::StyleSheetEditor(QWidget *parent)
    : QWidget(parent)
{
    ui.setupUi(this);

    QString current = QString::fromLatin1(QApplication::style()->metaObject()->className());
    qDebug().noquote() << QStringLiteral("Default Style: ") + current;
    // Strips the leading letter and the trailing "Style" from the class name, to get a text that
    // can be compared with the factory keys: "QFusionStyle" becomes "Fusion". A name that does not
    // fit the pattern is used as it is.
    const QRegularExpression stylePattern(QStringLiteral("^.(.*)\\+?Style$"));
    const QRegularExpressionMatch match = stylePattern.match(current);
    if (match.hasMatch()) {
        current = match.captured(1);
    }
    ui.cb_style->addItems(QStyleFactory::keys());
    // The first key that contains the name, in any letter case, is taken. If there is none, index
    // stays -1 and the box shows no selection.
    int index = -1;
    for (int i = 0; i < ui.cb_style->count(); ++i) {
        if (ui.cb_style->itemText(i).contains(current, Qt::CaseInsensitive)) {
            index = i;
            break;
        }
    }
    ui.cb_style->setCurrentIndex(index);
    qDebug().noquote() << QStringLiteral("Current Index Style: %1").arg(index);

    // Read once, when the editor is built; files added to the folder later do not appear in this
    // list. The names follow the default entry, sorted without regard to case.
    const QStringList sheets =
        QDir(dataFolder()).entryList({QStringLiteral("*.qss")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    qDebug() << sheets;
    ui.cb_styleSheet->addItems(sheets);

    // Both buttons lead to the same slot, which asks sender() whether it should also save.
    connect(ui.pb_apply, &QPushButton::pressed, this, &StyleSheetEditor::onApplyButton);
    connect(ui.pb_saveAndApply, &QPushButton::pressed, this, &StyleSheetEditor::onApplyButton);
    connect(ui.cb_styleSheet, &QComboBox::textActivated, this, &StyleSheetEditor::onLoadStyleSheet);
    connect(ui.cb_style, &QComboBox::textActivated, this, &StyleSheetEditor::onStyle);
    connect(ui.sb_fontSize, QOverload<int>::of(&QSpinBox::valueChanged), this, &StyleSheetEditor::onPropertyChanged);
    connect(ui.pb_findnext, &QPushButton::pressed, this, &StyleSheetEditor::onSearch);
    connect(ui.pb_replace, &QPushButton::pressed, this, &StyleSheetEditor::onSearch);
}

void StyleSheetEditor::setBeeper(std::function<void()> b)
{
    beeper() = std::move(b);
}

void StyleSheetEditor::onStyle(const QString &style)
{
    qDebug().noquote() << QStringLiteral("StyleSheetEditor::onStyle");
    qDebug().noquote() << QStringLiteral("Change to Style: ") + style;
    QApplication::setStyle(style);
}

// A name starting with a colon is taken as a Qt resource path, any other as a file in the data
// folder. The sheet replaces the one of the whole application, and the text area is overwritten,
// so unsaved edits there are lost.
void StyleSheetEditor::onLoadStyleSheet(const QString &name)
{
    const QString path = name.startsWith(QLatin1Char(':')) ? name : dataFolder() + QLatin1Char('/') + name;
    QString text;
    if (stylesheetfile::read(path, text)) {
        qApp->setStyleSheet(text);
    } else {
        // A failed read removes the current sheet, which returns the application to its look
        // without one.
        qApp->setStyleSheet(QString());
        qWarning().noquote() << QStringLiteral("Failed to load :/") + name;
    }
    ui.styleTextEdit->setPlainText(text);
    // Runs after success and failure alike, once the application's sheet has been replaced.
    InitQuarvind::initFont();
}

// Writes the text area as UTF-8 to the named file in the data folder. Returns true only if
// opening, writing and committing all succeed; the chain stops at the first failure, so commit is
// not reached after a failed write.
bool StyleSheetEditor::saveSheet(const QString &name)
{
    const QString path = dataFolder() + QLatin1Char('/') + name;
    const QString backup = path + QStringLiteral(".bak");
    // The backup keeps the state before the first save.
    if (QFile::exists(path) && !QFile::exists(backup)) {
        QFile::copy(path, backup);
    }
    AtomicFile out(path);
    return out.open() && out.write(ui.styleTextEdit->toPlainText().toUtf8()) && out.commit();
}

void StyleSheetEditor::onApplyButton()
{
    // sender() is null when the method is called directly and not by a signal, so such a call does
    // nothing.
    if (sender() != ui.pb_apply && sender() != ui.pb_saveAndApply) {
        return;
    }
    // Applied before saving and regardless of its result, so the new look stays even if the file
    // cannot be written.
    qApp->setStyleSheet(ui.styleTextEdit->toPlainText());
    if (sender() != ui.pb_saveAndApply) {
        return;
    }
    const QString name = ui.cb_styleSheet->currentText();
    // Keeps entries that are not sheet files, such as the default one, from being written to the
    // data folder.
    if (!name.endsWith(QLatin1String(".qss"))) {
        return;
    }
    if (saveSheet(name)) {
        qDebug().noquote() << QStringLiteral("StyleSheet file written ... ") + name;
    } else {
        qWarning().noquote() << QStringLiteral("StyleSheetEditor::onApplyButton") << QStringLiteral("Error to Write Qss File");
    }
}

void StyleSheetEditor::onPropertyChanged()
{
    if (sender() == ui.sb_fontSize) {
        // Changes only the font of the text area, not that of the application.
        ui.styleTextEdit->setFont(QFont(QStringLiteral("Arial"), ui.sb_fontSize->value()));
    }
}

// Serves "Find next", "Replace next" and the F3 key. It looks for the next match after the cursor
// and selects it; for the replace button it then exchanges that match. An empty search text ends
// it without a beep.
void StyleSheetEditor::onSearch()
{
    const QString needle = ui.le_searchtext->text();
    if (needle.isEmpty()) {
        return;
    }
    // Only whole words match: searching "pad" does not stop at "padding".
    const QTextDocument::FindFlags flags = QTextDocument::FindWholeWords;
    bool found = ui.styleTextEdit->find(needle, flags);
    if (!found) {
        // Nothing was found down to the end, so the search wraps round once from the start. If
        // that fails as well, it beeps, and the cursor stays at the start of the text.
        ui.styleTextEdit->moveCursor(QTextCursor::Start);
        found = ui.styleTextEdit->find(needle, flags);
        if (!found) {
            if (beeper()) {
                beeper()();
            } else {
                QApplication::beep();
            }
        }
    }
    // Only the replace button changes text. With F3 there is no sender, so the key just finds. The
    // match replaced is the one this call has selected, because insertText overwrites the
    // selection.
    if (sender() == ui.pb_replace && found && ui.styleTextEdit->textCursor().hasSelection()) {
        qDebug().noquote() << QStringLiteral("StyleSheetEditor::onSearch") << QStringLiteral("Replace with ") + ui.le_replacetext->text();
        ui.styleTextEdit->textCursor().insertText(ui.le_replacetext->text());
    }
}

// F3 searches, and Shift+F without Ctrl moves to the search field. Keys that a focused child
// accepts do not arrive here, so a capital F typed into the text area is simply inserted.
void StyleSheetEditor::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F3) {
        onSearch();
    } else if (event->key() == Qt::Key_F && (event->modifiers() & Qt::ShiftModifier)
               && !(event->modifiers() & Qt::ControlModifier)) {
        ui.le_searchtext->setFocus(Qt::ShortcutFocusReason);
        ui.le_searchtext->selectAll();
    }
    // Called for handled keys too, so the default treatment in QWidget still takes place.
    QWidget::keyPressEvent(event);
}
