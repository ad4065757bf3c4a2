#pragma once

#include <QLabel>
#include <QString>
#include <QVariant>

// Shows the symbol of the unit of the setting "GlobalUnit" for a length,
// area or volume ("[m]", "[ft²]", or bare without brackets) and follows a
// change of the setting. Its text is always that symbol: setText, which a
// form's translation step calls, is ignored.
class QMetricLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(SPACE spaceType_ READ getSpaceType WRITE setSpaceType DESIGNABLE true)
    Q_PROPERTY(bool brackets_ READ getBrackets WRITE setBrackets DESIGNABLE true)

public:
    enum SPACE { SPACE_LINEAR = 0, SPACE_SQUARED = 1, SPACE_CUBIC = 2 };
    Q_ENUM(SPACE)

    explicit QMetricLabel(QWidget *parent = nullptr);

    SPACE getSpaceType() const { return static_cast<SPACE>(spaceType); }
    void setSpaceType(SPACE type);
    bool getBrackets() const { return brackets; }
    void setBrackets(bool on);

public slots:
    void updateMetric(QString key, QVariant value);
    void setText(const QString &text);

private:
    int spaceType = SPACE_LINEAR;
    bool brackets = true;
};
