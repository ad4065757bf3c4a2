#pragma once

#include "task/BaseProcessTask.h"

// Task of the layout and unrolled-section jobs (mode 3) and of the scan
// determination of the import (mode 1). Layouts are computed before the
// task runs, by the job through the scan converter's layout form, so those
// runs compute nothing; a mode-1 run opens the element's input files with
// the task's scan source, so that the import can list the scans they hold.
class LayoutTask : public BaseProcessTask
{
    Q_OBJECT
public:
    enum Mode : int { ModeScanImport = 1, ModeLayout = 3 };

    static std::shared_ptr<LayoutTask> instance();

    virtual int getMode() const { return m_mode; }
    virtual void setMode(int mode) { m_mode = mode; }

protected:
    // Mode 1: a failure to open the input files ends with 524288 (input
    // error). Every run ends with the common clean-up.
    void run() override;

private:
    friend class BaseProcessTask;
    LayoutTask() = default;

    int m_mode = 0;
};
