/*
 * Checks the light and dark colour sets a ConfigFileHandler hands out, by number, by field and
 * through the config keys behind some of them. Each test opens its own store on a temporary file,
 * asks it for one or both sets and reads them through shared pointers. Those sets stay tied to the
 * store, so a later setQColor can show in a set fetched earlier, while a colorSetting built by
 * copy stands apart.
 */
#include "config/ConfigFileHandler.h"
#include "config/colorSetting.h"

#include "ConfigTestUtil.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

namespace kvt_config_ColorSettingTest {

TEST(ColorSettingTest, BothSetsHoldTheirColours)
{
    ConfigFileHandler store(kvtest::makeTempDir() + "/config.xml");
    const auto light = store.getColorSetting(false);
    const auto dark = store.getColorSetting(true);
    // Stops the test here if either set is missing, since the lines below dereference both.
    ASSERT_TRUE(light && dark);
    EXPECT_NE(light, dark);
    EXPECT_TRUE(light->lightBackground);
    EXPECT_FALSE(dark->lightBackground);
    for (int i = 1; i <= colorSetting::colorCount; ++i) {
        EXPECT_TRUE(light->color(i)->isValid()) << i;
        EXPECT_TRUE(dark->color(i)->isValid()) << i;
    }
    // Numbers start at one: 0 and 42 lie on either side of the valid range and give a null
    // pointer, so callers must check before dereferencing.
    EXPECT_EQ(light->color(0), nullptr);
    EXPECT_EQ(light->color(42), nullptr);

    struct Case {
        int number;
        QColor dark;
        QColor light;
    };
    const Case cases[] = {
        {1, QColor(255, 0, 0, 64), QColor(255, 0, 0, 64)},
        {10, QColor(0, 0, 0, 255), QColor(255, 255, 255, 255)},
        {12, QColor(255, 128, 128, 192), QColor(255, 0, 0, 192)},
        {17, QColor(255, 0, 0, 192), QColor(255, 0, 0, 64)},
        {19, QColor(255, 255, 255, 255), QColor(0, 0, 0, 255)},
        {20, QColor(255, 0, 0, 128), QColor(128, 128, 128, 128)},
        {33, QColor(255, 165, 0, 255), QColor(255, 165, 0, 255)},
        {37, QColor(0, 0, 0, 64), QColor(0, 255, 255, 64)},
        {41, QColor(255, 0, 0, 192), QColor(255, 0, 0, 192)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(*dark->color(c.number), c.dark) << c.number;
        EXPECT_EQ(*light->color(c.number), c.light) << c.number;
    }
    // The same address, not just an equal colour: color(19) points at the member itself.
    EXPECT_EQ(&dark->styleColor19, dark->color(19));
    EXPECT_EQ(store.getColorSetting(true), dark) << "made once";
}

TEST(ColorSettingTest, VectorizerColoursFollowTheirKeys)
{
    // Vectorizer_SelectedLineColor is left out on purpose, so that one key has to come from the
    // defaults while the other three come from the file.
    const QString path = kvtest::writeConfigVersion(
        "4", "<Vectorizer_LineColor>0 128 0 255</Vectorizer_LineColor>"
             "<Vectorizer_PointColor>0 128 0 255</Vectorizer_PointColor>"
             "<Vectorizer_SelectedPointColor>0 128 0 255</Vectorizer_SelectedPointColor>");
    ConfigFileHandler store(path);
    const auto light = store.getColorSetting(false);
    const auto dark = store.getColorSetting(true);
    EXPECT_EQ(light->styleColor40, QColor(0, 128, 0, 255));
    EXPECT_EQ(dark->styleColor40, QColor(0, 128, 0, 255));
    EXPECT_EQ(dark->styleColor38, QColor(0, 128, 0, 255));
    // A missing key gives the column's colour and is written.
    EXPECT_EQ(dark->styleColor41, QColor(255, 0, 0, 192));
    // Black would come back if the key were still missing; fetching the sets has already stored
    // it.
    EXPECT_EQ(store.getQColor("Vectorizer_SelectedLineColor", Qt::black), QColor(255, 0, 0, 192));

    // A change of a key reaches both live sets, not an independent copy.
    const colorSetting copy(*dark);
    store.setQColor("Vectorizer_SelectedLineColor", QColor(1, 2, 3, 4));
    EXPECT_EQ(light->styleColor41, QColor(1, 2, 3, 4));
    EXPECT_EQ(dark->styleColor41, QColor(1, 2, 3, 4));
    // The copy was taken before the change and keeps the old colour.
    EXPECT_EQ(copy.styleColor41, QColor(255, 0, 0, 192));
    store.setQColor("GridColor", QColor(9, 9, 9));
    EXPECT_EQ(dark->styleColor24, QColor(192, 192, 192, 255)) << "other keys leave the sets alone";
}

TEST(ColorSettingTest, CopyEqualsSource)
{
    ConfigFileHandler store(kvtest::makeTempDir() + "/config.xml");
    const auto dark = store.getColorSetting(true);
    // Moves one colour off its default, so a copy that merely built the default colours again
    // would differ from its source.
    dark->styleColor05 = QColor(7, 8, 9, 10);
    const colorSetting copy(*dark);
    EXPECT_EQ(copy.lightBackground, dark->lightBackground);
    for (int i = 1; i <= colorSetting::colorCount; ++i) {
        // Compares the colours behind the pointers, because the copy has members of its own at
        // other addresses.
        EXPECT_EQ(*copy.color(i), *dark->color(i)) << i;
    }
}

} // namespace kvt_config_ColorSettingTest
