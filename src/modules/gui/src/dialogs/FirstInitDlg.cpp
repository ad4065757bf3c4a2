/*
 * Builds and runs the settings dialog of the first start. The constructor lays out theme, toolbar
 * and unit choices, then hides all but the unit choice and shrinks the window to fit. Pressing
 * Apply passes the unit choice to the configuration and closes the dialog. runFirstStartDialog
 * creates the dialog for a single run and drops it afterwards.
 */
#include "dialogs/FirstInitDlg.h"

#include "config/ConfigFileHandler.h"
#include "messages/FirstStartDialog.h"
#include "messages/ModalAnswer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

FirstInitDlg::FirstInitDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FirstInitForm"));
    setWindowTitle(tr("First Init Settings"));
    resize(431, 272);

    ui.verticalLayout = new QVBoxLayout(this);
    ui.verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    ui.gridLayout = new QGridLayout();
    ui.gridLayout->setObjectName(QStringLiteral("gridLayout"));
    // Only the left margin is set to 0; the other three are read first and written back unchanged.
    const QMargins margins = ui.gridLayout->contentsMargins();
    ui.gridLayout->setContentsMargins(0, margins.top(), margins.right(), margins.bottom());
    ui.verticalLayout->addLayout(ui.gridLayout);

    // Shared recipe for the two theme buttons, which differ just in object name, style sheet and
    // icon. The dialog is the parent and owns the button.
    auto themeButton = [this](const char *name, const char *style, const char *icon) {
        auto *button = new QToolButton(this);
        button->setObjectName(QLatin1String(name));
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        button->setStyleSheet(QLatin1String(style));
        button->setIcon(QIcon(QLatin1String(icon)));
        button->setIconSize(QSize(100, 100));
        button->setText(QStringLiteral("..."));
        return button;
    };
    ui.tb_lighttheme = themeButton("tb_lighttheme", "background-color: #F1F1F1;", ":/img/lighttheme.svg");
    ui.gridLayout->addWidget(ui.tb_lighttheme, 0, 0);
    ui.tb_darktheme =
        themeButton("tb_darktheme", "color: #F1F1F1;\nbackground-color: #3A3A3A;", ":/img/darktheme.svg");
    ui.gridLayout->addWidget(ui.tb_darktheme, 0, 1);

    ui.rb_lighttheme = new QRadioButton(tr("Light Theme"), this);
    ui.rb_lighttheme->setObjectName(QStringLiteral("rb_lighttheme"));
    ui.rb_lighttheme->setChecked(true);
    ui.gridLayout->addWidget(ui.rb_lighttheme, 1, 0);
    ui.rb_darktheme = new QRadioButton(tr("Dark Theme"), this);
    ui.rb_darktheme->setObjectName(QStringLiteral("rb_darktheme"));
    ui.gridLayout->addWidget(ui.rb_darktheme, 1, 1);

    ui.label_2 = new QLabel(this);
    ui.label_2->setObjectName(QStringLiteral("label_2"));
    ui.gridLayout->addWidget(ui.label_2, 2, 0);
    // The pointer is kept because the spacer has to be collapsed further down. A spacer is no
    // widget and cannot be hidden; the layout owns it once it is added.
    auto *themeSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    ui.gridLayout->addItem(themeSpacer, 2, 1);

    ui.l_toolBarBehaviour = new QLabel(tr("Toolbar behavior:"), this);
    ui.l_toolBarBehaviour->setObjectName(QStringLiteral("l_toolBarBehaviour"));
    ui.gridLayout->addWidget(ui.l_toolBarBehaviour, 3, 0);
    ui.cb_toolbarBehavior = new QComboBox(this);
    ui.cb_toolbarBehavior->setObjectName(QStringLiteral("cb_toolbarBehavior"));
    ui.cb_toolbarBehavior->addItems({tr("All tools visible"), tr("Dropdown tools"), tr("Select tools")});
    ui.gridLayout->addWidget(ui.cb_toolbarBehavior, 3, 1);

    ui.l_imperial = new QLabel(tr("US Imperial System:"), this);
    ui.l_imperial->setObjectName(QStringLiteral("l_imperial"));
    ui.gridLayout->addWidget(ui.l_imperial, 5, 0);
    ui.cb_imperial = new QCheckBox(this);
    ui.cb_imperial->setObjectName(QStringLiteral("cb_imperial"));
    ui.cb_imperial->setChecked(false);
    ui.gridLayout->addWidget(ui.cb_imperial, 5, 1);

    ui.horizontalLayout = new QHBoxLayout();
    ui.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    ui.horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    ui.pb_apply = new QPushButton(tr("Apply"), this);
    ui.pb_apply->setObjectName(QStringLiteral("pb_apply"));
    ui.horizontalLayout->addWidget(ui.pb_apply);
    ui.verticalLayout->addLayout(ui.horizontalLayout);

    // Blocks input to the application's other windows while the dialog is open.
    setWindowModality(Qt::ApplicationModal);
    for (QWidget *hidden : std::initializer_list<QWidget *>{ui.tb_lighttheme, ui.rb_lighttheme, ui.tb_darktheme,
                                                            ui.rb_darktheme, ui.l_toolBarBehaviour,
                                                            ui.cb_toolbarBehavior}) {
        hidden->hide();
    }
    // Hidden choices take no room: the empty label and the spacer below the
    // theme choices go with them, and the dialog keeps its width but is only
    // as high as the unit choice and the button need.
    ui.label_2->hide();
    // Changing a spacer does not tell its layout. Without the invalidate that follows, the size
    // hint used for the new height could still include the old 40 pixels.
    themeSpacer->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
    ui.gridLayout->invalidate();
    // Has to come after the hiding and the invalidate, because the hint counts only what is still
    // visible.
    resize(width(), ui.verticalLayout->totalSizeHint().height());
    connect(ui.pb_apply, &QPushButton::pressed, this, &FirstInitDlg::onPropertyChange);
}

// Only a ticked box writes to the configuration. An unticked one leaves the stored units as they
// are and does not switch them back to metric.
void FirstInitDlg::onPropertyChange()
{
    if (ui.cb_imperial->isChecked()) {
        ConfigFileHandler::getInstance()->changeStandardUnits2Imperial(true);
    }
    // Result 0 is also what closing the window gives, so the return code does not show whether
    // Apply was pressed.
    done(0);
}

void runFirstStartDialog()
{
    // A local object without a parent: the dialog and its child widgets are destroyed when the
    // function returns.
    FirstInitDlg dialog;
    qDebug().noquote() << QStringLiteral("First start: asking for the settings");
    ModalAnswer::exec(dialog);
}
