#pragma once

#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLatin1String>
#include <QPushButton>
#include <QSpinBox>
#include <QString>
#include <QWidget>

// Small builders of the hand-written forms: each makes a widget, names it
// (tests and style sheets find widgets by object name) and sets the few
// properties every form gives it.

// A new widget of type T with its object name.
template <typename T>
T *namedWidget(QWidget *parent, const char *name)
{
    T *w = new T(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

// Names an existing widget and hands it back.
template <class W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

inline QLabel *label(QWidget *parent, const char *name, const QString &text = QString())
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// A label centred in its cell.
inline QLabel *centred(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A label that shows the unit of the program's length unit setting.
inline QMetricLabel *unitLabel(QWidget *parent, const char *name)
{
    auto *label = new QMetricLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// A push button; the tool tip only when one is given.
inline QPushButton *button(QWidget *parent, const char *name, const QString &text = QString(),
                           const QString &tip = QString())
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    if (!tip.isEmpty()) {
        b->setToolTip(tip);
    }
    return b;
}

// A push button that never becomes the default button of its dialog, so
// that Return in a field of the page does not press it.
inline QPushButton *nonDefaultButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

// A check box; the tool tip only when one is given.
inline QCheckBox *checkBox(QWidget *parent, const char *name, bool checked = false, const QString &tip = QString())
{
    auto *box = new QCheckBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setChecked(checked);
    if (!tip.isEmpty()) {
        box->setToolTip(tip);
    }
    return box;
}

// A horizontal sunken line between groups of fields.
inline QFrame *sunkenLine(QWidget *parent, const char *name)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A right-aligned integer field.
inline QSpinBox *spin(QWidget *parent, const char *name, int minimum, int maximum, int value, int step = 1)
{
    auto *s = namedWidget<QSpinBox>(parent, name);
    s->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    s->setRange(minimum, maximum);
    s->setValue(value);
    s->setSingleStep(step);
    return s;
}

// A right-aligned length field in the program's length unit.
inline QMetricDoubleSpinBox *metric(QWidget *parent, const char *name, int decimals, double minimum, double maximum,
                                    double value, double step = 1)
{
    auto *s = namedWidget<QMetricDoubleSpinBox>(parent, name);
    s->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    s->setDecimals(decimals);
    s->setMinimum(minimum);
    s->setMaximum(maximum);
    s->setSingleStep(step);
    s->setValue(value);
    return s;
}
