#pragma once

#include <QDockWidget>

class QTextEdit;

// Dock with a live view of the debug log; attaches its text view to the
// debug console while it lives.
class DebugDock : public QDockWidget
{
    Q_OBJECT
public:
    explicit DebugDock(QWidget *parent = nullptr);
    ~DebugDock() override;

private:
    QTextEdit *text = nullptr;
};
