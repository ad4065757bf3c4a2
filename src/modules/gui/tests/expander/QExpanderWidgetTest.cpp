/*
 * Drives the expander through its setter, its button and its property update, and checks the
 * signals, content visibility and icon that follow. A Changes recorder is attached after any setup
 * calls, so it holds only the state changes that the step under test causes. The arrow button is
 * found by its object name, because the widget is used here only from outside.
 */
#include "expander/QExpanderWidget.h"
#include "KelvaneResources.h"

#include <gtest/gtest.h>

#include <QPushButton>

namespace kvt_expander_QExpanderWidgetTest {

static void initIcons()
{
    // The icons come from linked-in resources; the icon test needs them registered before it can
    // compare real images.
    initKelvaneResources();
}

namespace {

// Returns null if the expander has no button child of this object name.
QPushButton *arrow(QExpanderWidget &expander)
{
    return expander.findChild<QPushButton *>(QStringLiteral("Expander"));
}

// The states the expander reported, in order.
struct Changes {
    explicit Changes(QExpanderWidget &expander)
    {
        // The lambda keeps this object's address and the connection lasts as long as the expander,
        // so a recorder must not be copied or moved.
        QObject::connect(&expander, &QExpanderWidget::expanderChanged, [this](bool on) { states.push_back(on); });
    }
    std::vector<bool> states;
};

} // namespace

TEST(QExpanderWidgetTest, SettingTheCurrentStateEmitsNothing)
{
    QExpanderWidget expander;
    Changes changed(expander);
    // A new expander is already expanded, so this call changes nothing.
    expander.setExpanded(true);
    EXPECT_TRUE(changed.states.empty());
    EXPECT_TRUE(expander.property("isExpanded").toBool());
}

TEST(QExpanderWidgetTest, ContentFollowsTheState)
{
    QWidget page;
    QExpanderWidget expander(&page);
    QWidget content(&page);
    // isVisible() is true only if the parents are shown too, so the page comes first.
    page.show();
    // Collapsed before the content is attached, so setWidget() itself has to apply the state.
    expander.setExpanded(false);
    expander.setWidget(&content);
    EXPECT_FALSE(content.isVisible());
    Changes changed(expander);
    arrow(expander)->click();
    EXPECT_TRUE(content.isVisible());
    ASSERT_EQ(changed.states.size(), 1u);
    EXPECT_TRUE(changed.states[0]);
}

TEST(QExpanderWidgetTest, TogglingWithoutContentSwapsTheIconAndEmits)
{
    initIcons();
    QExpanderWidget expander;
    expander.setExpanderTitle(QStringLiteral("Scans"));
    EXPECT_EQ(expander.property("expanderTitle").toString(), QStringLiteral("Scans"));
    const QImage open = arrow(expander)->icon().pixmap(24, 24).toImage();
    Changes changed(expander);
    expander.buttonPressed();
    const QImage closed = arrow(expander)->icon().pixmap(24, 24).toImage();
    EXPECT_FALSE(open.isNull());
    EXPECT_FALSE(closed.isNull());
    EXPECT_NE(open, closed);
    expander.buttonPressed();
    EXPECT_EQ(arrow(expander)->icon().pixmap(24, 24).toImage(), open);
    ASSERT_EQ(changed.states.size(), 2u);
    EXPECT_FALSE(changed.states[0]);
    EXPECT_TRUE(changed.states[1]);
}

TEST(QExpanderWidgetTest, IconSizeIsHalfTheConfiguredSize)
{
    QExpanderWidget expander;
    const struct {
        const char *key;
        int value;
        QSize size;
    } cases[] = {{"IconSize", 36, {18, 18}}, {"IconSize", 25, {12, 12}}, {"FontSize", 50, {12, 12}}};
    // One expander serves all rows, so their order matters: 36 gives 18, 25 gives 12 because the
    // half is rounded down, and the FontSize row must leave that 12 alone.
    for (const auto &c : cases) {
        expander.updateProperty(QString::fromLatin1(c.key), c.value);
        EXPECT_EQ(arrow(expander)->iconSize(), c.size) << c.key << c.value;
    }
}

} // namespace kvt_expander_QExpanderWidgetTest
