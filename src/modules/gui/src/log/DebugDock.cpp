/*
 * Hands a read-only text view to the shared debug console, and detaches the console's output again
 * on destruction.
 */
#include "log/DebugDock.h"

#include "log/DebugConsole.h"

#include <QTextEdit>

DebugDock::DebugDock(QWidget *parent)
    : QDockWidget(parent)
{
    // QMainWindow::saveState and restoreState identify a dock by this name.
    setObjectName(QStringLiteral("DebugDock"));
    text = new QTextEdit(this);
    text->setObjectName(QStringLiteral("DebugDockText"));
    text->setReadOnly(true);
    text->setMinimumSize(80, 100);
    text->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Expanding);
    DebugConsole::getInstance()->setOutputWidget(text);
    setWidget(text);
}

DebugDock::~DebugDock()
{
    auto console = DebugConsole::getInstance();
    // The view still exists here; QWidget deletes its children after this body.
    if (console->outputWidget()) {
        console->setOutputWidget(nullptr);
    }
}
