#pragma once

#include <QLabel>

// A tool-tip-like read-out that follows the mouse over its parent widget
// while it has text.
class QCursorLabel : public QLabel
{
    Q_OBJECT
public:
    explicit QCursorLabel(QWidget *parent);

    bool eventFilter(QObject *watched, QEvent *event) override;
};
