// The wheel guard and spin-box input of core, tested here because widgets
// need the QApplication that this test program provides.
#include "widgets/DeadWheel.h"
#include "widgets/WidgetInput.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <qpa/qwindowsysteminterface.h>

namespace kvt_widgets_WidgetInputTest {

namespace {

// A scrolling form taller than its window, with one field of each kind.
struct Form {
    QScrollArea area;
    QWidget *content = new QWidget;
    QSpinBox *spin = new QSpinBox;
    QDoubleSpinBox *dspin = new QDoubleSpinBox;
    QComboBox *combo = new QComboBox;
    QSlider *slider = new QSlider(Qt::Horizontal);
    QDateEdit *date = new QDateEdit;
    QLineEdit *plain = new QLineEdit;

    Form()
    {
        auto *layout = new QVBoxLayout(content);
        spin->setRange(0, 100);
        spin->setValue(50);
        dspin->setRange(0, 100);
        combo->addItems({"a", "b", "c"});
        for (QWidget *w : {static_cast<QWidget *>(spin), static_cast<QWidget *>(dspin),
                           static_cast<QWidget *>(combo), static_cast<QWidget *>(slider),
                           static_cast<QWidget *>(date), static_cast<QWidget *>(plain)}) {
            layout->addWidget(w);
        }
        layout->addStretch(1); // fields at the top, in view
        content->setMinimumHeight(2000);
        area.setWidget(content);
        area.resize(300, 200);
        area.show();
        QApplication::setActiveWindow(&area);
        QApplication::processEvents();
    }
};

// A wheel turn over the widget as the window system delivers it: to the
// widget under the pointer (for a spin box its inner text field), passed on
// to the parents while nobody accepts it.
void turnWheel(QWidget *over, int delta)
{
    QWidget *window = over->window();
    const QPoint local = over->mapTo(window, QPoint(over->width() / 2, over->height() / 2));
    QWindowSystemInterface::handleWheelEvent(window->windowHandle(), local, window->mapToGlobal(local), QPoint(),
                                             QPoint(0, delta));
    QWindowSystemInterface::flushWindowSystemEvents();
    QApplication::processEvents();
}

} // namespace

TEST(WidgetInputTest, WheelOverUnfocusedFieldScrollsTheForm)
{
    Form form;
    qvdefs::installDeadWheel(&form.area);
    form.plain->setFocus();
    ASSERT_TRUE(form.plain->hasFocus());

    QScrollBar *bar = form.area.verticalScrollBar();
    const int before = bar->value();
    turnWheel(form.spin, -120);
    EXPECT_EQ(form.spin->value(), 50);
    EXPECT_GT(bar->value(), before);

    // Once the field has the focus, the wheel changes its value.
    bar->setValue(0); // the field back under the pointer
    form.spin->setFocus();
    ASSERT_TRUE(form.spin->hasFocus());
    turnWheel(form.spin, 120);
    EXPECT_EQ(form.spin->value(), 51);
    EXPECT_EQ(bar->value(), 0);
}

// A form guarded again after each update of its contents (the import view
// does so after every element it shows): one filter for the form, however
// often, and a field added in between is guarded by the next call.
TEST(WidgetInputTest, GuardingAgainAddsNoFilterAndGuardsNewFields)
{
    Form form;
    for (int k = 0; k < 3; ++k) {
        qvdefs::installDeadWheel(&form.area);
    }
    auto *later = new QSpinBox;
    later->setRange(0, 100);
    later->setValue(10);
    // At the top, under the pointer.
    static_cast<QVBoxLayout *>(form.content->layout())->insertWidget(0, later);
    form.content->layout()->activate();
    QApplication::processEvents();
    qvdefs::installDeadWheel(&form.area);
    EXPECT_EQ(form.area.findChildren<DeadWheel *>().size(), 1);
    EXPECT_EQ(later->focusPolicy(), Qt::StrongFocus);

    form.plain->setFocus();
    ASSERT_TRUE(form.plain->hasFocus());
    turnWheel(later, 120);
    EXPECT_EQ(later->value(), 10);
    turnWheel(form.spin, 120);
    EXPECT_EQ(form.spin->value(), 50);
}

TEST(WidgetInputTest, UnguardedFieldTakesTheWheel)
{
    Form form;
    form.plain->setFocus();
    turnWheel(form.spin, 120);
    EXPECT_EQ(form.spin->value(), 51);
}

TEST(WidgetInputTest, FieldsTakeFocusOnlyByTabAndClick)
{
    Form form;
    ASSERT_EQ(form.combo->focusPolicy(), Qt::WheelFocus);
    qvdefs::installDeadWheel(&form.area);
    for (QWidget *w : {static_cast<QWidget *>(form.spin), static_cast<QWidget *>(form.dspin),
                       static_cast<QWidget *>(form.combo), static_cast<QWidget *>(form.slider),
                       static_cast<QWidget *>(form.date)}) {
        EXPECT_EQ(w->focusPolicy(), Qt::StrongFocus) << w->metaObject()->className();
    }
    // The filter belongs to the root and goes with it.
    EXPECT_NE(form.area.findChild<DeadWheel *>(), nullptr);

    form.plain->setFocus();
    const int index = form.combo->currentIndex();
    turnWheel(form.combo, -120);
    EXPECT_EQ(form.combo->currentIndex(), index);
    EXPECT_FALSE(form.combo->hasFocus());
}

TEST(WidgetInputTest, DecimalSpinBoxAcceptsAnyTypedText)
{
    Form form;
    QLineEdit *edit = form.dspin->findChild<QLineEdit *>();
    ASSERT_NE(edit, nullptr);
    edit->clear();
    edit->insert("abc");
    EXPECT_FALSE(edit->text().contains("abc")); // the validator refuses letters

    qvdefs::removeSpinBoxValidators(&form.area);
    EXPECT_EQ(edit->validator(), nullptr);
    edit->clear();
    edit->insert("1,5 m");
    EXPECT_EQ(edit->text(), "1,5 m");
    // Integer spin boxes keep their validator.
    EXPECT_NE(form.spin->findChild<QLineEdit *>()->validator(), nullptr);
}

} // namespace kvt_widgets_WidgetInputTest
