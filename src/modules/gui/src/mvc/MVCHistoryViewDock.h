#pragma once

#include "mvc/MVCViewBase.h"

#include <QDockWidget>

#include <memory>

class GraphRestore;
class QPushButton;
class QTableWidget;

// The "History Editor" dock: a log of the undo records it saw appear, with
// Clear and Undo. A view of the project model: every element update or
// removal that reaches the views makes it look at the history again.
class MVCHistoryViewDock : public QDockWidget, public MVCViewBase
{
    Q_OBJECT
public:
    explicit MVCHistoryViewDock(QWidget *parent = nullptr);
    ~MVCHistoryViewDock() override;

    void clearViewBase() override;
    void updateElement(std::shared_ptr<Element> element) override;
    void removeElement(std::shared_ptr<Element> element) override;

    // Undoes the newest record (the Undo button; Ctrl+Z in the 2D views).
    // False without a model or with an empty history.
    bool undoLast();

    QTableWidget *table() const;

public slots:
    void onButton();
    void onUpdateList();

private:
    QTableWidget *table_ = nullptr;
    QPushButton *pb_clear = nullptr;
    QPushButton *pb_undo = nullptr;
    // The record most recently added to the list.
    std::shared_ptr<GraphRestore> lastShown;
};
