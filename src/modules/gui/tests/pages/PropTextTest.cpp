/*
 * Checks how the text page and a text element follow each other: angle, font, flags, position and
 * opacity. The fixture shows one prepared text, and the tests either edit widgets and read the
 * element, or change the element, show it again and read the widgets. A single edit writes the
 * whole page back, so tests also look at values they did not touch.
 */
#include "pages/PropText.h"

#include "PageTestProject.h"

#include "widgets/QMetricDoubleSpinBox.h"

#include "elements/ElementFactory.h"
#include "elements/annotation/ElementText.h"

#include "../widgets/WidgetScreenshots.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace kvt_pages_PropTextTest {

namespace {

class PropTextTest : public kvtest::PageTestProject
{
public:
    void SetUp() override
    {
        PageTestProject::SetUp();
        text = std::dynamic_pointer_cast<ElementText>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_TEXT));
        ASSERT_NE(text, nullptr);
        text->setProjection(1);
        text->setText(QStringLiteral("Door 12"));
        text->setPosition(QPointF(1.25, -2.5));
        // Differs on purpose from the Arial that the page writes, so the first edit visibly
        // replaces the family.
        text->setFont(QFont(QStringLiteral("Courier"), 13));
        show(text);
        page = qobject_cast<PropText *>(dock->widget());
        ASSERT_NE(page, nullptr);
    }

    const PropTextForm &ui() const { return page->form(); }

    std::shared_ptr<ElementText> text;
    // Fetched once in SetUp. Tests show the same text again and keep using it, so they rely on the
    // dock keeping this page.
    PropText *page = nullptr;
};

TEST_F(PropTextTest, AngleIsStoredAsFloatRadians)
{
    ui().sp_textangle->setValue(90.0);
    emit ui().sp_textangle->editingFinished();
    // This is the float nearest to pi/2, widened to double; the double itself would be
    // 1.5707963267948966.
    EXPECT_EQ(double(text->getAngle()), 1.5707963705062866);
    EXPECT_EQ(ui().sp_textangle->text(), "90.00");

    // A direction outside the field's range shows as the same direction.
    text->setAngle(float(3.0 * M_PI / 2.0));
    show(text);
    // Three quarters of a turn, 270 degrees, appear as -90. The tolerance allows for the float.
    EXPECT_NEAR(ui().sp_textangle->value(), -90.0, 1e-4);
}

TEST_F(PropTextTest, AnyEditRewritesEverythingFromThePage)
{
    text->setFlags(Element::FIXABLE | ElementText::TEXTCENTER);
    show(text);
    // Only the size is edited, yet the family changes from Courier to Arial, while text, position
    // and flags come back unchanged.
    ui().sp_textfontsize->setValue(20);
    EXPECT_EQ(text->getText(), "Door 12");
    EXPECT_EQ(text->getPosition(), QPointF(1.25, -2.5));
    EXPECT_EQ(text->getFont().family(), "Arial");
    EXPECT_EQ(text->getFont().pointSize(), 20);
    EXPECT_EQ(text->getFont().weight(), QFont::Normal);
    EXPECT_EQ(text->getFlags(), Element::FIXABLE | ElementText::TEXTCENTER);

    ui().cb_textbold->setChecked(true);
    // On Qt 5's scale of weights, 75 is bold.
    EXPECT_EQ(text->getFont().weight(), 75);
    EXPECT_EQ(text->getFont().family(), "Arial");
    EXPECT_TRUE(text->getFlags() & ElementText::TEXTBOLD);
    ui().cb_textitalic->setChecked(true);
    EXPECT_TRUE(text->getFont().italic());
    ui().cb_textfixsize->setChecked(false);
    // Clearing the fixed size box removes FIXABLE; the flags set by the earlier steps stay.
    EXPECT_EQ(text->getFlags(), ElementText::TEXTCENTER | ElementText::TEXTBOLD | ElementText::TEXTITALIC);

    ui().le_text->setText(QStringLiteral("Window 3"));
    emit ui().le_text->editingFinished();
    EXPECT_EQ(text->getText(), "Window 3");

    // The font combo is for show only.
    ui().comboBox->addItem(QStringLiteral("Other"));
    ui().comboBox->setCurrentIndex(1);
    EXPECT_EQ(text->getFont().family(), "Arial");
}

TEST_F(PropTextTest, PositionOnLeftAndBackSheetsIsNegated)
{
    for (int code : {4, 32}) {
        SCOPED_TRACE(code);
        text->setProjection(code);
        // Set again in each round, because the edit below leaves -4 in the element. Only x changes
        // sign, on display and on writing: 1.25 shows as -1.25 and a typed 4 is stored as -4.
        text->setPosition(QPointF(1.25, -2.5));
        show(text);
        EXPECT_DOUBLE_EQ(ui().sp_textposx->value(), -1.25);
        ui().sp_textposx->setValue(4.0);
        emit ui().sp_textposx->editingFinished();
        EXPECT_EQ(text->getPosition(), QPointF(-4.0, -2.5));
    }
}

TEST_F(PropTextTest, OpacityIsShownTruncatedAndEveryTypedValueComesBack)
{
    struct Case {
        double alpha;
        int shown;
    };
    // 0.299 must show 29, where rounding would give 30.
    for (const Case &c : {Case{0.299, 29}, Case{0.5, 50}, Case{1.0, 100}, Case{0.0, 0}}) {
        QColor colour(0, 128, 255);
        colour.setAlphaF(c.alpha);
        text->setTextColor(colour);
        show(text);
        EXPECT_EQ(ui().sp_opacity->value(), c.shown) << c.alpha;
    }
    // QColor keeps alpha in 16 bits: 0.29 becomes 19005 of 65535, slightly less than 0.29, and
    // simple truncation would show 28. Going through every percent catches such values.
    for (int percent = 0; percent <= 100; ++percent) {
        ui().sp_opacity->setValue(percent);
        ASSERT_EQ(ui().sp_opacity->value(), percent); // after the refill
        EXPECT_NEAR(text->getTextColor().alphaF(), percent / 100.0, 1e-4);
        EXPECT_EQ(text->getTextColor().rgb(), QColor(0, 128, 255).rgb());
    }
}

TEST_F(PropTextTest, DISABLED_Screenshot)
{
    text->setTextColor(QColor(0, 128, 0));
    text->setCadLayer(QStringLiteral("Texts"));
    show(text);
    dock->resize(420, 560);
    dock->show();
    QApplication::processEvents();
    widgettest::saveScreenshot(*dock, QStringLiteral("PropText"));
}

} // namespace

} // namespace kvt_pages_PropTextTest
