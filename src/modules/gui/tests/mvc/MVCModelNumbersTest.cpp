// The numbers the model gives to new scans and registration features.
#include "MvcTestSupport.h"

#include "elements/ElementFactory.h"
#include "elements/ElementFeature.h"
#include "elements/ElementScan.h"

#include <gtest/gtest.h>

#include <utility>

namespace kvt_mvc_MVCModelNumbersTest {

namespace {

std::shared_ptr<ElementScan> scanNumbered(qint64 number)
{
    auto scan = std::dynamic_pointer_cast<ElementScan>(ElementFactory::getInstance()->createElement(1031));
    if (scan) {
        scan->setScanID(number);
    }
    return scan;
}

} // namespace

// On a new model the first scan without a number gets 0; after a scan
// numbered 0 a scan without number gets 1.
TEST(MVCModelNumbersTest, ScanNumbers)
{
    {
        MVCModelBase model;
        auto fresh = scanNumbered(-1);
        ASSERT_TRUE(fresh);
        model.updateElement(fresh, false);
        EXPECT_EQ(fresh->getScanID(), 0);
    }
    MVCModelBase model;
    auto first = scanNumbered(0);
    auto second = scanNumbered(-1);
    ASSERT_TRUE(first && second);
    model.updateElement(first, false);
    model.updateElement(second, false);
    EXPECT_EQ(first->getScanID(), 0);
    EXPECT_EQ(second->getScanID(), 1);
}

TEST(MVCModelNumbersTest, FeatureNumbersAndNames)
{
    // A new feature of each type gets the next number and the name of its
    // type's prefix; a numbered feature raises the next number.
    const std::pair<int, const char *> features[] = {
        {1032, "S1000"}, {1033, "T1000"}, {1034, "P1000"}, {1035, "A1000"}, {1037, "G1000"}};
    for (const auto &f : features) {
        SCOPED_TRACE(f.first);
        auto feature = std::dynamic_pointer_cast<ElementFeature>(ElementFactory::getInstance()->createElement(f.first));
        ASSERT_TRUE(feature);
        MVCModelBase model;
        feature->setName(QString());
        model.updateElement(feature, false);
        EXPECT_EQ(feature->getName(), QLatin1String(f.second));
        EXPECT_EQ(feature->getID(), 1000);
        EXPECT_EQ(model.getNextNumber(), 1001);
    }
}

} // namespace kvt_mvc_MVCModelNumbersTest
