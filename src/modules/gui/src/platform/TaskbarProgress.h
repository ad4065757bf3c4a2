#pragma once

#include <QObject>

// The progress indicator of the window's task-bar button. Linux desktops
// offer no such indicator: this keeps the calls and the values and shows
// nothing.
class TaskbarProgress : public QObject
{
    Q_OBJECT
public:
    explicit TaskbarProgress(QObject *parent = nullptr);
    ~TaskbarProgress() override;

    int value() const { return currentValue; }
    int minimum() const { return currentMinimum; }
    int maximum() const { return currentMaximum; }
    bool isVisible() const { return visible; }

public slots:
    void setValue(int value);
    void setMinimum(int minimum);
    void setMaximum(int maximum);
    void setRange(int minimum, int maximum);
    void setVisible(bool visible);
    void show() { setVisible(true); }
    void hide() { setVisible(false); }
    void reset();

private:
    int currentValue = 0;
    int currentMinimum = 0;
    int currentMaximum = 100;
    bool visible = false;
};
