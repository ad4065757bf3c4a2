#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;
class QVBoxLayout;

// The dialog of the first start: the user may switch the program to US
// imperial units. Its theme and toolbar choices are built but hidden.
class FirstInitDlg : public QDialog
{
    Q_OBJECT
public:
    explicit FirstInitDlg(QWidget *parent = nullptr);

    // The generated form "FirstInitForm".
    struct Form
    {
        QVBoxLayout *verticalLayout = nullptr;
        QGridLayout *gridLayout = nullptr;
        QToolButton *tb_lighttheme = nullptr;
        QToolButton *tb_darktheme = nullptr;
        QRadioButton *rb_lighttheme = nullptr;
        QRadioButton *rb_darktheme = nullptr;
        QLabel *label_2 = nullptr;
        QLabel *l_toolBarBehaviour = nullptr;
        QComboBox *cb_toolbarBehavior = nullptr;
        QLabel *l_imperial = nullptr;
        QCheckBox *cb_imperial = nullptr;
        QHBoxLayout *horizontalLayout = nullptr;
        QPushButton *pb_apply = nullptr;
    } ui;

public slots:
    // Apply: with the box checked the configuration switches to imperial
    // units and is saved; the dialog closes with result 0 either way.
    void onPropertyChange();
};
