#pragma once

#include "task/BaseProcessTask.h"

#include <QPolygonF>

class ElementMerger;
class KvoFileHandler;

// Task of the merger jobs. The merged images are made elsewhere, so its
// thread computes nothing; checkCanBeMerged() tells the project manager
// whether a merger's image fits in memory (it splits the merger until every
// part does).
class MergerTask : public BaseProcessTask
{
    Q_OBJECT
public:
    // Memory left to the rest of the program: 200 MiB.
    static constexpr qint64 KeepFreeBytes = 209715200;
    // Largest image: 2^31 - 1 bytes.
    static constexpr qint64 MaxImageBytes = 2147483647;

    static std::shared_ptr<MergerTask> instance();

    // Whether the merged image over outline (world units) fits: its pixels at
    // the layout's resolution, 4 bytes each with scan markers, else the
    // layout's bit depth / 8, must not exceed the available memory less
    // KeepFreeBytes, nor MaxImageBytes.
    static bool checkCanBeMerged(const QPolygonF &outline, bool scanMarker, std::shared_ptr<KvoFileHandler> layout);
    // The same for a merger's outline and scan-marker switch; false without
    // a merger.
    static bool checkCanBeMerged(std::shared_ptr<ElementMerger> merger, std::shared_ptr<KvoFileHandler> layout);

protected:
    void run() override;

private:
    friend class BaseProcessTask;
    MergerTask() = default;
};
