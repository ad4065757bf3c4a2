#include "coding/ImageAllocation.h"

#include <memory>

namespace zrd {

namespace {

// Pixels from cv::fastMalloc, as OpenCV's standard allocator gives them, with
// the record allocated first so that a failure leaves nothing behind.
class RecordFirstAllocator : public cv::MatAllocator
{
public:
    cv::UMatData *allocate(int dims, const int *sizes, int type, void *data, size_t *step, cv::AccessFlag flags,
                           cv::UMatUsageFlags usage) const override
    {
        if (data) {
            return cv::Mat::getStdAllocator()->allocate(dims, sizes, type, data, step, flags, usage);
        }
        size_t total = CV_ELEM_SIZE(type);
        for (int i = dims - 1; i >= 0; --i) {
            if (step) {
                step[i] = total;
            }
            total *= size_t(sizes[i]);
        }
        std::unique_ptr<cv::UMatData> record(new cv::UMatData(this));
        record->data = record->origdata = static_cast<uchar *>(cv::fastMalloc(total));
        record->size = total;
        return record.release();
    }

    bool allocate(cv::UMatData *data, cv::AccessFlag, cv::UMatUsageFlags) const override { return data != nullptr; }

    void deallocate(cv::UMatData *data) const override
    {
        if (data) {
            cv::fastFree(data->origdata);
            data->origdata = nullptr;
            delete data;
        }
    }
};

} // namespace

cv::Mat allocateImage(int rows, int cols, int type)
{
    static RecordFirstAllocator recordFirst;
    cv::MatAllocator *installed = cv::Mat::getDefaultAllocator();
    if (installed != cv::Mat::getStdAllocator()) {
        return cv::Mat(rows, cols, type);
    }
    // cv::Mat::create falls back to the default allocator when a custom one
    // throws, which would make the failure leak again; the matrix is
    // therefore assembled around the record directly.
    const int sizes[2] = {rows, cols};
    size_t step[2] = {0, 0};
    cv::UMatData *record = recordFirst.allocate(2, sizes, type, nullptr, step, cv::ACCESS_RW, cv::USAGE_DEFAULT);
    cv::Mat image(rows, cols, type, record->data, step[0]);
    image.allocator = &recordFirst;
    image.u = record;
    CV_XADD(&record->refcount, 1);
    return image;
}

} // namespace zrd
