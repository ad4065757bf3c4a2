#include "widgets/WidgetInput.h"

#include "widgets/DeadWheel.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QList>
#include <QSlider>
#include <QSpinBox>
#include <QVariant>

namespace qvdefs {

namespace {

// Set on a field once it is guarded.
const char *const kGuardedProperty = "kvDeadWheelGuarded";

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

    // One filter per root, each field guarded once: the forms that call
    // this after every update of their contents (a card per scan) would
    // otherwise give each field another filter every time, which every
    // event of the field then passes through.
    DeadWheel *filter = root->findChild<DeadWheel *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *w : fields) {
        if (w->property(kGuardedProperty).toBool()) {
            continue;
        }
        if (!filter) {
            filter = new DeadWheel(root);
        }
        w->setFocusPolicy(Qt::StrongFocus);
        w->installEventFilter(filter);
        w->setProperty(kGuardedProperty, true);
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
