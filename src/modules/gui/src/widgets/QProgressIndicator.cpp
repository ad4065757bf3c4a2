/*
 * Animates the spinner with a timer: startAnimation starts it, each of its events moves the angle
 * on and asks for a repaint, and paintEvent draws the spokes from the angle. The timer id doubles
 * as the running flag, with -1 for stopped.
 */
#include "widgets/QProgressIndicator.h"

#include <QPainter>
#include <QTimerEvent>

#include <algorithm>

QProgressIndicator::QProgressIndicator(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    setMinimumSize(100, 100);
}

void QProgressIndicator::startAnimation()
{
    // While the spinner runs, a second call only sets the angle back; no second timer is started.
    angle = 0;
    if (timerId == -1) {
        timerId = startTimer(delay, Qt::CoarseTimer);
    }
}

void QProgressIndicator::stopAnimation()
{
    if (timerId != -1) {
        killTimer(timerId);
    }
    timerId = -1;
    update();
}

void QProgressIndicator::setAnimationDelay(int ms)
{
    delay = ms;
    if (timerId != -1) {
        // A running timer keeps its interval, so it is replaced; a stopped spinner takes the new
        // delay at its next start.
        killTimer(timerId);
        timerId = startTimer(delay, Qt::CoarseTimer);
    }
}

void QProgressIndicator::setDisplayedWhenStopped(bool state)
{
    displayedWhenStopped = state;
    update();
}

void QProgressIndicator::setColor(const QColor &color)
{
    spokeColor = color;
    update();
}

QSize QProgressIndicator::sizeHint() const
{
    return QSize(20, 20);
}

int QProgressIndicator::heightForWidth(int w) const
{
    return w;
}

void QProgressIndicator::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != timerId) {
        QWidget::timerEvent(event);
        return;
    }
    angle = (angle + 30) % 360;
    update();
}

void QProgressIndicator::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    if (!displayedWhenStopped && !isAnimated()) {
        return;
    }
    // For 100 by 100 pixels the radii are 49 and 18, which gives spokes 31 long and 7 wide with
    // corners of 3.
    const int m = std::min(width(), height());
    const int outerRadius = static_cast<int>((m - 1) * 0.5);
    const int innerRadius = static_cast<int>((m - 1) * 0.5 * 0.38);
    const int length = outerRadius - innerRadius;
    const int spokeWidth = static_cast<int>(m > 32 ? length * 0.23 : length * 0.35);
    const int corner = spokeWidth / 2;

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 12; ++i) {
        QColor c = spokeColor;
        // Spoke 0 is opaque, spoke 6 half transparent and spoke 11 has an alpha of 1/12. Each lies
        // 30 degrees behind the one before, so the fade trails the turn.
        c.setAlphaF(1.0 - i / 12.0);
        p.setBrush(c);
        p.save();
        p.translate(rect().center());
        p.rotate(angle - 30.0 * i);
        p.drawRoundedRect(QRectF(static_cast<int>(-spokeWidth * 0.5), -outerRadius, spokeWidth, length),
                          corner, corner);
        p.restore();
    }
}
