// Element classes of later work that the model numbers. Each row fails the
// day its class exists (or the factory creates its type) but the model does
// not number it; until then the scan-number cases below are held back.
#include "MvcTestSupport.h"

#include "elements/ElementFactory.h"
#include "elements/ElementScan.h"
#include "elements/ElementFeature.h"

#include "PendingWiring.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

namespace kvt_mvc_MvcPendingWiringTest {

namespace {

// Whether a header below the modules declares the class as a derived class.
bool declaredDerived(const char *className)
{
    const QRegularExpression declaration(
        QStringLiteral(R"(\bclass\s+%1\s*(final\s*)?:\s*(public|protected|private))").arg(className));
    return kvtest::anySourceHeaderMatches(kvtest::modulesRoot(), declaration);
}

template <typename Scan, typename = void>
struct HasScanNumber : std::false_type {
};
template <typename Scan>
struct HasScanNumber<Scan, std::void_t<decltype(std::declval<Scan &>().setScanID(qint64()))>> : std::true_type {
};

// On a new model the first scan without a number gets 0; after a scan
// numbered 0 a scan without number gets 1.
template <typename Scan>
void checkScanNumbers()
{
    if constexpr (HasScanNumber<Scan>::value) {
        auto make = [](qint64 number) {
            auto element = ElementFactory::getInstance()->createElement(1031);
            auto scan = std::dynamic_pointer_cast<Scan>(element);
            EXPECT_TRUE(scan);
            if (scan) {
                scan->setScanID(number);
            }
            return scan;
        };
        {
            MVCModelBase model;
            auto fresh = make(-1);
            ASSERT_TRUE(fresh);
            model.updateElement(fresh, false);
            EXPECT_EQ(fresh->getScanID(), 0);
        }
        MVCModelBase model;
        auto first = make(0);
        auto second = make(-1);
        ASSERT_TRUE(first && second);
        model.updateElement(first, false);
        model.updateElement(second, false);
        EXPECT_EQ(first->getScanID(), 0);
        EXPECT_EQ(second->getScanID(), 1);
    }
}

} // namespace

TEST(MvcPendingWiringTest, ScanNumbers)
{
    ASSERT_TRUE(declaredDerived("MVCModelBase")) << "the scan must see existing classes";
    // Owner: the scan element made real with the image cache's scans
    // (processing framework), completed by the registration model.
    const bool scanIsElement = declaredDerived("ElementScan");
    const bool created = ElementFactory::getInstance()->createElement(1031) != nullptr;
    if (scanIsElement || created) {
        EXPECT_TRUE(MVCModelBase::scanNumbersWired())
            << "ElementScan is an element now: give it getScanID/setScanID or wire it in MVCModelBase";
        checkScanNumbers<ElementScan>();
    } else {
        EXPECT_FALSE(MVCModelBase::scanNumbersWired());
    }
}

TEST(MvcPendingWiringTest, FeatureNumbersAndNames)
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

} // namespace kvt_mvc_MvcPendingWiringTest
