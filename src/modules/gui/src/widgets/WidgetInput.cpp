#include "widgets/WidgetInput.h"

#include "widgets/DeadWheel.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QList>
#include <QSlider>
#include <QSpinBox>

namespace qvdefs {

namespace {

template <typename T>
void collect(QObject *root, QList<QWidget *> &out)
{
    for (T *w : root->findChildren<T *>()) {
        if (w) {
            out.append(w);
        }
    }
}

} // namespace

void installDeadWheel(QObject *root)
{
    if (!root) {
        return;
    }
    QList<QWidget *> fields;
    collect<QDoubleSpinBox>(root, fields);
    collect<QSpinBox>(root, fields);
    collect<QSlider>(root, fields);
    collect<QComboBox>(root, fields);
    collect<QDateEdit>(root, fields);

    auto *filter = new DeadWheel(root);
    for (QWidget *w : fields) {
        w->setFocusPolicy(Qt::StrongFocus);
        w->installEventFilter(filter);
    }
}

void removeSpinBoxValidators(QObject *root)
{
    if (!root) {
        return;
    }
    for (QDoubleSpinBox *spin : root->findChildren<QDoubleSpinBox *>()) {
        if (QLineEdit *edit = spin->findChild<QLineEdit *>()) {
            edit->setValidator(nullptr);
        }
    }
}

} // namespace qvdefs
