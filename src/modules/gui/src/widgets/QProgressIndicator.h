/*
 * Declares a spinner whose slots change a few plain fields, from which the paint event draws.
 * Delay, colour and visibility when stopped are Qt properties too, so they can be set by name.
 */
#pragma once

#include <QColor>
#include <QWidget>

// A round busy spinner of twelve fading spokes; each timer step turns the
// brightest spoke 30 degrees further.
class QProgressIndicator : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int delay READ animationDelay WRITE setAnimationDelay)
    Q_PROPERTY(bool displayedWhenStopped READ isDisplayedWhenStopped WRITE setDisplayedWhenStopped)
    Q_PROPERTY(QColor color READ color WRITE setColor)

public:
    explicit QProgressIndicator(QWidget *parent = nullptr);

    int animationDelay() const { return delay; }
    bool isAnimated() const { return timerId != -1; }
    bool isDisplayedWhenStopped() const { return displayedWhenStopped; }
    const QColor &color() const { return spokeColor; }
    int getAngle() const { return angle; }

    QSize sizeHint() const override;
    int heightForWidth(int w) const override;

public slots:
    void startAnimation();
    void stopAnimation();
    void setAnimationDelay(int delay);
    void setDisplayedWhenStopped(bool state);
    void setColor(const QColor &color);

protected:
    void timerEvent(QTimerEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Clockwise turn of the brightest spoke from the top in degrees, 0 to 330 in steps of 30.
    int angle = 0;
    int timerId = -1;
    // Milliseconds per step; at 200 a full turn of twelve steps takes 2.4 seconds.
    int delay = 200;
    // While false, a stopped spinner paints nothing but keeps its place in the layout.
    bool displayedWhenStopped = false;
    QColor spokeColor = Qt::black;
};
