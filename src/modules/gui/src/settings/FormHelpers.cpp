#include "settings/FormHelpers.h"

#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

namespace settingsform {

QString tr(const char *text)
{
    return QCoreApplication::translate("ProjectSettingForm", text);
}

QGroupBox *boldGroup(QWidget *parent, const char *objectName, const char *title)
{
    auto *group = new QGroupBox(parent);
    group->setObjectName(QLatin1String(objectName));
    QFont font = group->font();
    font.setBold(true);
    font.setWeight(75);
    group->setFont(font);
    group->setTitle(tr(title));
    return group;
}

QLabel *label(QWidget *parent, QGridLayout *grid, int row, const char *text, int column)
{
    auto *l = new QLabel(tr(text), parent);
    grid->addWidget(l, row, column);
    return l;
}

void alignNumber(QWidget *spinBox)
{
    if (auto *box = qobject_cast<QAbstractSpinBox *>(spinBox)) {
        box->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    }
}

} // namespace settingsform
