/*
 * Holds a progress range, value and visibility flag, keeping the value inside the range whenever
 * either changes.
 */
#include "platform/TaskbarProgress.h"

#include <algorithm>

TaskbarProgress::TaskbarProgress(QObject *parent)
    : QObject(parent)
{
}

TaskbarProgress::~TaskbarProgress() = default;

void TaskbarProgress::setValue(int value)
{
    currentValue = std::clamp(value, currentMinimum, std::max(currentMinimum, currentMaximum));
}

void TaskbarProgress::setMinimum(int minimum)
{
    setRange(minimum, std::max(minimum, currentMaximum));
}

void TaskbarProgress::setMaximum(int maximum)
{
    // A maximum below the minimum pulls the minimum down: 0 to 100 with maximum -5 becomes -5 to
    // -5.
    setRange(std::min(currentMinimum, maximum), maximum);
}

void TaskbarProgress::setRange(int minimum, int maximum)
{
    currentMinimum = minimum;
    currentMaximum = std::max(minimum, maximum);
    setValue(currentValue);
}

void TaskbarProgress::setVisible(bool on)
{
    visible = on;
}

void TaskbarProgress::reset()
{
    currentValue = currentMinimum;
}
