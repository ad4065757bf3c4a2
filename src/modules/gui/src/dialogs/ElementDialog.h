#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class Element;
class QCloseEvent;

// Base of the dialogs that work on one element: it keeps its own reference
// to the element and ends as rejected (0) on cancel or window close.
class ElementDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ElementDialog(QWidget *parent = nullptr);
    ~ElementDialog() override;

    // Stores the element, releasing any previous one.
    virtual void setElement(std::shared_ptr<Element> element);
    std::shared_ptr<Element> getElement() const { return element; }

    // The complete base name of the element's output file (no folder, no
    // last suffix); empty without a processable part or output file.
    static QString outputBaseName(const std::shared_ptr<Element> &element);

public slots:
    void onAbort();

protected:
    void closeEvent(QCloseEvent *event) override;

    std::shared_ptr<Element> element;
};
