/*
 * Draws the header of a collapsible section and switches the visibility of a content widget that
 * is placed elsewhere. Clicks and setExpanded both end in buttonPressed, the one place that flips
 * the state, swaps the arrow, shows or hides the content and emits expanderChanged. The content is
 * held by a QPointer, so the header keeps working with no content set or after the content was
 * destroyed.
 */
#include "expander/QExpanderWidget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

namespace {
const QString kDownArrow = QStringLiteral(":/img/StyleKelvane/Active/downarrow.svg");
const QString kRightArrow = QStringLiteral(":/img/StyleKelvane/Active/rightarrow.svg");
} // namespace

QExpanderWidget::QExpanderWidget(QWidget *parent)
    : QWidget(parent)
{
    setContentsMargins(0, 0, 0, 0);

    button = new QPushButton;
    // Without this a push button in a dialog may become the default button, and Enter would fold
    // the section.
    button->setAutoDefault(false);
    button->setObjectName(QStringLiteral("Expander"));
    button->setText(QString());
    button->setIcon(QIcon(kDownArrow));
    button->setFlat(true);
    button->setContentsMargins(0, 0, 0, 0);
    button->setStyleSheet(QStringLiteral("padding:0; margin:0; border:none; text-align: left; font-weight:"));
    connect(button, &QPushButton::clicked, this, &QExpanderWidget::buttonPressed);

    title = new QLabel(this);
    title->setStyleSheet(
        QStringLiteral("text-align: left; font-weight: bold; border: none; padding:0; margin:0; border:none;"));

    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("line_2"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    policy.setHeightForWidth(line->sizePolicy().hasHeightForWidth());
    line->setSizePolicy(policy);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button, 0, Qt::AlignVCenter);
    layout->addWidget(title, 0, Qt::AlignVCenter);
    layout->addWidget(line, 0, Qt::AlignVCenter);
}

// Applies the current state at once, so content handed over after a collapse is hidden too. Null
// detaches the content and leaves the earlier widget as it was.
void QExpanderWidget::setWidget(QWidget *widget)
{
    content = widget;
    if (content) {
        content->setVisible(isExpanded);
    }
}

QString QExpanderWidget::expanderTitle() const
{
    return title->text();
}

bool QExpanderWidget::getExpanded() const
{
    return isExpanded;
}

// The arrow is chosen from the state before the flip: an expanded section gets the right arrow
// here and is collapsed one line later. Keep this order or the arrow shows the opposite state.
void QExpanderWidget::buttonPressed()
{
    button->setIcon(QIcon(isExpanded ? kRightArrow : kDownArrow));
    isExpanded = !isExpanded;
    if (content) {
        content->setVisible(isExpanded);
    }
    emit expanderChanged(isExpanded);
}

void QExpanderWidget::setExpanderTitle(const QString &text)
{
    title->setText(text);
}

// Asking for the state already held does nothing, so expanderChanged is emitted for real changes
// only.
void QExpanderWidget::setExpanded(bool expanded)
{
    if (expanded != isExpanded) {
        buttonPressed();
    }
}

// Reacts to the key "IconSize" alone, using half the value: 32 gives a 16 x 16 arrow, 25 gives 12
// x 12.
void QExpanderWidget::updateProperty(const QString &key, const QVariant &value)
{
    if (key == QLatin1String("IconSize")) {
        const int half = value.toInt() / 2;
        button->setIconSize(QSize(half, half));
    }
}
