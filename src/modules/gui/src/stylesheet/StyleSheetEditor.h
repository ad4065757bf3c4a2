#pragma once

#include <QWidget>

#include <functional>

class QComboBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

// A developer's window for the program's look: edits the ".qss" style
// sheets of the data folder, applies them at once, saves them with a backup
// copy, switches the widget style and finds and replaces in the text.
class StyleSheetEditor : public QWidget
{
    Q_OBJECT
public:
    explicit StyleSheetEditor(QWidget *parent = nullptr);

    // Replaces the beep of a search without hit (tests count them).
    static void setBeeper(std::function<void()> beeper);

public slots:
    void onStyle(const QString &style);
    void onApplyButton();
    void onLoadStyleSheet(const QString &name);
    void onPropertyChanged();
    void onSearch();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool saveSheet(const QString &name);

    // The generated form "StyleSheetEditor".
    struct Form {
        QHBoxLayout *horizontalLayout = nullptr;
        QGroupBox *groupBox = nullptr;
        QVBoxLayout *verticalLayout = nullptr;
        QPlainTextEdit *styleTextEdit = nullptr;
        QGridLayout *gridLayout_2 = nullptr;
        QLineEdit *le_searchtext = nullptr;
        QPushButton *pb_findnext = nullptr;
        QLineEdit *le_replacetext = nullptr;
        QPushButton *pb_replace = nullptr;
        QGroupBox *groupBox_2 = nullptr;
        QGridLayout *gridLayout = nullptr;
        QSpinBox *sb_fontSize = nullptr;
        QComboBox *cb_style = nullptr;
        QComboBox *cb_styleSheet = nullptr;
        QPushButton *pb_saveAndApply = nullptr;
        QPushButton *pb_apply = nullptr;
        void setupUi(QWidget *form);
    };
    Form ui;
};
