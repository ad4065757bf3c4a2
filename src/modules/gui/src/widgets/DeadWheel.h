#pragma once

#include <QObject>

class QEvent;

// Event filter for the value fields of long scrolling forms: a wheel turn
// over a field without keyboard focus is passed on to the surrounding scroll
// area instead of changing the field's value.
class DeadWheel : public QObject
{
    Q_OBJECT

public:
    explicit DeadWheel(QObject *parent = nullptr);
    ~DeadWheel() override;

    bool eventFilter(QObject *watched, QEvent *event) override;
};
