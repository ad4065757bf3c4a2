/*
 * Builds the profile options form in code, fills the two number fields from the configuration and
 * ends the dialog with a number for the chosen line mode. Both buttons lead to onButton, which
 * stores the numbers and then tells the buttons apart by the sender. The line mode is not stored,
 * so each new dialog starts with connected lines.
 */
#include "strategies/ProfileDlg.h"

#include "config/ConfigFileHandler.h"
#include "widgets/FormBuilders.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

const QString kAccuracyKey = QStringLiteral("Profiler_Accuracy");
const QString kFilterKey = QStringLiteral("Profiler_Filter");

} // namespace

ProfileDlg::ProfileDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ProfileDlgForm"));
    setWindowTitle(tr("Profile options"));
    resize(304, 211);

    auto *outer = new QVBoxLayout(this);
    groupBox = named(new QGroupBox(tr("Parameter"), this), "groupBox");
    auto *grid = new QGridLayout(groupBox);

    label_10 = named(new QLabel(tr("Accuracy:"), groupBox), "label_10");
    sb_profileacc = named(new QMetricDoubleSpinBox(groupBox), "sb_profileacc");
    // The decimals come first because a spin box rounds its limits to the current number of
    // decimals; with the default of two, 0.001 would become 0.
    sb_profileacc->setDecimals(3);
    sb_profileacc->setMinimum(0.001);
    sb_profileacc->setMaximum(1000);
    sb_profileacc->setSingleStep(0.1);
    // This value is replaced at the end of the constructor by the configured accuracy, or by 0.1
    // when none is stored.
    sb_profileacc->setValue(0.5);
    sb_profileacc->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // While the user types, no value change is signalled; it comes when the editing is finished.
    sb_profileacc->setKeyboardTracking(false);
    sb_profileacc->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    label_12 = named(new QMetricLabel(groupBox), "label_12");
    grid->addWidget(label_10, 0, 0);
    grid->addWidget(sb_profileacc, 0, 1);
    grid->addWidget(label_12, 0, 2);

    label_7 = named(new QLabel(tr("Filter objects:"), groupBox), "label_7");
    sb_filter = named(new QMetricDoubleSpinBox(groupBox), "sb_filter");
    sb_filter->setDecimals(3);
    sb_filter->setMaximum(1000000);
    sb_filter->setSingleStep(0.1);
    sb_filter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label_8 = named(new QMetricLabel(groupBox), "label_8");
    grid->addWidget(label_7, 1, 0);
    grid->addWidget(sb_filter, 1, 1);
    grid->addWidget(label_8, 1, 2);

    auto *choices = new QVBoxLayout;
    // Radio buttons with the same parent exclude each other, so the group box as common parent is
    // what keeps just one of the three checked.
    rb_single = named(new QRadioButton(tr("Single line"), groupBox), "rb_single");
    rb_connected = named(new QRadioButton(tr("Connected lines"), groupBox), "rb_connected");
    rb_all = named(new QRadioButton(tr("Available lines"), groupBox), "rb_all");
    rb_connected->setChecked(true);
    choices->addWidget(rb_single);
    choices->addWidget(rb_connected);
    choices->addWidget(rb_all);
    grid->addLayout(choices, 2, 1);
    outer->addWidget(groupBox);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    pb_ok = named(new QPushButton(tr("Ok"), this), "pb_ok");
    pb_cancel = named(new QPushButton(tr("Cancel"), this), "pb_cancel");
    buttons->addWidget(pb_ok);
    buttons->addWidget(pb_cancel);
    outer->addLayout(buttons);

    // The pressed signal fires as soon as the button goes down, without waiting for the release.
    connect(pb_ok, &QPushButton::pressed, this, &ProfileDlg::onButton);
    connect(pb_cancel, &QPushButton::pressed, this, &ProfileDlg::onButton);

    auto config = ConfigFileHandler::getInstance();
    sb_profileacc->setValue(config->getDouble(kAccuracyKey, 0.1));
    sb_filter->setValue(config->getDouble(kFilterKey, 0.0));
}

ProfileDlg::~ProfileDlg() = default;

void ProfileDlg::onButton()
{
    auto config = ConfigFileHandler::getInstance();
    config->setDouble(kAccuracyKey, sb_profileacc->value());
    config->setDouble(kFilterKey, sb_filter->value());
    int code = 0;
    // sender() is set only during a signal call, so calling the slot directly ends with 0. Closing
    // the dialog with Escape also gives 0, but bypasses this slot and stores nothing.
    if (sender() == pb_ok) {
        code = rb_all->isChecked() ? 3 : rb_connected->isChecked() ? 2 : 1;
    }
    // Callers must compare the number itself: QDialog::Accepted is 1 and so matches only the
    // single line choice, not 2 or 3.
    done(code);
}
