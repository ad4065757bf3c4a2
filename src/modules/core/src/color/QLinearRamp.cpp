/*
 * Keeps a colour gradient whose stops lie at 0..1 and whose end points carry the data range, and
 * turns it into text, a colour table or a coloured image. normalizePosition() and
 * positionFromNormalized() convert between range units and stop positions, both through
 * getRange(). Edits copy the stop list, change the copy and store it whole with setStops().
 * applyGradient() samples the ramp once with getColorTable() and then looks up each matrix element
 * in that table.
 */
#include "color/QLinearRamp.h"

#include <QDebug>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

QString numberText(double v)
{
    // Fixed notation: the reader's number pattern has no exponent.
    return QString::number(v, 'f', QLocale::FloatingPointShortest);
}

double readNumber(QString text)
{
    // The head pattern allows blanks between the sign and the digits, so "- 5" has to become "-5"
    // before parsing. The C locale keeps the decimal point independent of the user's language.
    text.remove(QLatin1Char(' '));
    text = text.trimmed();
    return QLocale::c().toDouble(text);
}

const QRegularExpression &headPattern()
{
    // Each use of this pattern adds one capture group: group 1 is the name, 2 to 5 are x1, y1, x2
    // and y2, and 6 is the stop list. Adding a group shifts the numbers used in fromStyleSheet().
    static const QString number = QStringLiteral("\\s*(-?\\s*[0-9]*\\.?[0-9]+)\\s*");
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(
            QStringLiteral("\\s*(\\S*)\\s*:\\s*qlineargradient\\s*\\(\\s*x1:%1,\\s*y1:%1,\\s*x2:%1,\\s*y2:%1,(.+)\\)")
                .arg(number)),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &stopPattern()
{
    // Accepts 0, 1 or a fraction such as 0.25 or .25 as position, but not "1.0". Groups 1 and 2
    // both hold the position, 3 the colour and 4 the start of the next stop or nothing at the end.
    static const QRegularExpression re(
        QStringLiteral("\\s*,?\\s*stop:\\s*(%1)\\s+([^:]+)(,\\s*stop:|$)").arg(QStringLiteral("(0?\\.[0-9]+|[01])")));
    return re;
}

} // namespace

QLinearRamp::QLinearRamp()
    : name(QStringLiteral("CustomRamp"))
{
    setStart(0, 0);
    QGradientStops stops;
    const int hues[] = {255, 192, 128, 64, 0};
    for (int i = 0; i < 5; ++i)
        stops << QGradientStop(i * 0.25, QColor::fromHsv(hues[i], 255, 255, 255));
    setStops(stops);
    // QLinearGradient starts out with its final stop at (1, 1), so keeping y gives a new ramp the
    // range 0..1 in either orientation.
    setFinalStop(1, finalStop().y());
}

QLinearRamp::QLinearRamp(const QString &text)
    : QLinearRamp()
{
    // The delegated constructor has already built the default ramp, so a text that cannot be read
    // still leaves a usable one.
    fromStyleSheet(text);
}

QLinearRamp::~QLinearRamp() = default;

bool QLinearRamp::fromStyleSheet(const QString &text)
{
    const QRegularExpressionMatch head = headPattern().match(text);
    if (!head.hasMatch()) {
        qWarning() << "Invalid gradient declaration: " << text;
        return false;
    }
    name = head.captured(1).trimmed();
    // The text carries the range in x; the y values are matched but stored as 0.
    setStart(readNumber(head.captured(2)), 0);
    setFinalStop(readNumber(head.captured(4)), 0);

    QString rest = head.captured(6).trimmed();
    QGradientStops read;
    // Takes one stop off the front of rest per turn and ends at the first part that is not a valid
    // stop; the stops read before it are kept.
    for (;;) {
        const QRegularExpressionMatch m =
            stopPattern().match(rest, 0, QRegularExpression::NormalMatch, QRegularExpression::AnchoredMatchOption);
        if (!m.hasMatch())
            break;
        const double position = readNumber(m.captured(1));
        const QColor colour(m.captured(3).trimmed());
        if (!colour.isValid()) {
            qWarning() << "Color Invalid";
            break;
        }
        read << QGradientStop(position, colour);
        // Keep the trailing ", stop:" so that the next match starts at it.
        const int consumed = m.capturedLength(0) - m.capturedLength(4);
        if (consumed <= 0)
            break;
        rest = rest.mid(consumed);
    }
    if (read.isEmpty())
        return false;
    if (read.last().first != 1.0)
        read << QGradientStop(1.0, read.last().second);
    setStops(read);
    return true;
}

QString QLinearRamp::toStyleSheet(const QString &rampName) const
{
    QString text = QStringLiteral("%1: ").arg(rampName.isEmpty() ? name : rampName);
    text += QStringLiteral("QLinearGradient(x1: %1, y1: 0, x2: %2, y2: 0, ")
                .arg(numberText(start().x()), numberText(finalStop().x()));
    for (const QGradientStop &s : stops())
        text += QStringLiteral("stop: %1 %2, ").arg(numberText(s.first), s.second.name(QColor::HexArgb));
    // Removes the ", " left after the last stop.
    text.chop(2);
    text += QLatin1Char(')');
    return text;
}

QString QLinearRamp::getName() const
{
    return name;
}

void QLinearRamp::getRange(double &s, double &e) const
{
    if (orientation == 1) {
        s = start().x();
        e = finalStop().x();
    } else {
        s = start().y();
        e = finalStop().y();
    }
}

void QLinearRamp::setRange(const double &s, const double &e)
{
    if (orientation == 1) {
        // Moves only the coordinates of the current orientation; the other pair keeps its values.
        setStart(s, start().y());
        setFinalStop(e, finalStop().y());
    } else {
        setStart(start().x(), s);
        setFinalStop(finalStop().x(), e);
    }
}

int QLinearRamp::stopCount() const
{
    return stops().size();
}

QGradientStop QLinearRamp::getStop(int index, bool absolute) const
{
    const QGradientStops all = stops();
    // The invalid colour marks a bad index; position 0 alone would look like a real first stop.
    if (index < 0 || index >= all.size())
        return QGradientStop(0.0, QColor());
    QGradientStop s = all[index];
    s.first = positionFromNormalized(s.first, absolute);
    return s;
}

void QLinearRamp::setStop(QGradientStop &stop, int index, bool absolute)
{
    // Converted before the index is checked, so the caller's stop holds the normalised position
    // even when the ramp is left alone.
    stop.first = normalizePosition(stop.first, absolute);
    QGradientStops all = stops();
    if (index < 0 || index >= all.size())
        return;
    all[index] = stop;
    std::stable_sort(all.begin(), all.end(),
                     [](const QGradientStop &a, const QGradientStop &b) { return a.first < b.first; });
    setStops(all);
}

void QLinearRamp::addStop(double position, const QColor &colour, bool absolute)
{
    QGradientStops all = stops();
    all << QGradientStop(normalizePosition(position, absolute), colour);
    // The new stop was appended last, and the stable sort keeps it behind an existing stop at the
    // same position. setStops() keeps one stop per position, the later one, so the new colour
    // wins.
    std::stable_sort(all.begin(), all.end(),
                     [](const QGradientStop &a, const QGradientStop &b) { return a.first < b.first; });
    setStops(all);
}

void QLinearRamp::removeStop(int index)
{
    QGradientStops all = stops();
    if (index < 0 || index >= all.size())
        return;
    // Noted before the removal, which changes the size. With stops at 0, 0.5 and 1, removing the
    // last moves 0.5 to 1, so the ramp still covers the whole scale.
    const bool wasLast = index == all.size() - 1;
    all.removeAt(index);
    if (!all.isEmpty()) {
        if (index == 0)
            all.first().first = 0.0;
        if (wasLast)
            all.last().first = 1.0;
    }
    // Removing the only stop stores an empty list, for which Qt's stops() reports black at 0 to
    // white at 1.
    setStops(all);
}

QList<QColor> QLinearRamp::getStopColors() const
{
    QList<QColor> colours;
    for (const QGradientStop &s : stops())
        colours << s.second;
    return colours;
}

QList<double> QLinearRamp::getStopPositions(bool absolute) const
{
    QList<double> positions;
    for (const QGradientStop &s : stops())
        positions << positionFromNormalized(s.first, absolute);
    return positions;
}

double QLinearRamp::normalizePosition(double position, bool absolute) const
{
    if (!absolute)
        return position;
    double s = 0.0, e = 0.0;
    getRange(s, e);
    // In a range of 10..20 the value 15 gives 0.5 and 25 gives 1.5; nothing is clamped here. The
    // bounds must differ.
    return (position - s) / (e - s);
}

double QLinearRamp::positionFromNormalized(double position, bool absolute) const
{
    if (!absolute)
        return position;
    double s = 0.0, e = 0.0;
    getRange(s, e);
    // Inverse of normalizePosition(): 0.25 in a range of 10..20 gives 12.5.
    return (e - s) * position + s;
}

QVector<QRgb> QLinearRamp::getColorTable(bool stepped, int count) const
{
    QVector<QRgb> table;
    if (count < 1)
        return table;
    table.reserve(count);
    const QGradientStops all = stops();
    if (all.size() < 2) {
        // Nothing to interpolate between: one colour (or black) throughout.
        const QRgb only = all.isEmpty() ? qRgb(0, 0, 0) : (all.first().second.rgb() | 0xff000000u);
        table.fill(only, count);
        return table;
    }
    const int last = all.size() - 1;
    // At least 1, so that a table of one colour samples position 0 instead of dividing by zero.
    const int steps = std::max(1, count - 1);
    // Index of the stop left of the sample. It only moves forward, as the sample positions rise
    // with k.
    int i = 0;
    for (int k = 0; k < count; ++k) {
        if (stepped) {
            const double x = k * (1.0 / steps);
            // A sample exactly on a stop still takes the colour before it: stops at 0, 0.5 and 1
            // with count 5 give the stop indexes 0, 0, 0, 1, 1.
            if (i < last && x > all[i + 1].first)
                ++i;
            table << (all[i].second.rgb() | 0xff000000u);
            continue;
        }
        const float x = static_cast<float>(k) / static_cast<float>(steps);
        // Stopping at last - 1 keeps all[i + 1] valid for the interpolation below.
        if (i < last - 1 && all[i + 1].first < x)
            ++i;
        const QColor &c0 = all[i].second;
        const QColor &c1 = all[i + 1].second;
        const double p0 = all[i].first;
        const double span = all[i + 1].first - p0;
        const float dx = x - static_cast<float>(p0);
        const auto channel = [&](double a, double b) {
            const float diff = static_cast<float>(b) - static_cast<float>(a);
            // Halfway between 0.2 at position 0 and 0.6 at 0.5: 0.2 + 0.4 * 0.25 / 0.5 = 0.4. The
            // clamp catches rounding and samples ahead of the first stop.
            const float v = static_cast<float>(a + static_cast<double>(diff * dx) / span);
            return std::min(1.0f, std::max(0.0f, v));
        };
        const QColor c = QColor::fromRgbF(channel(c0.redF(), c1.redF()), channel(c0.greenF(), c1.greenF()),
                                          channel(c0.blueF(), c1.blueF()), 1.0);
        table << (c.rgb() | 0xff000000u);
    }
    return table;
}

namespace qvdefs {

cv::Mat applyGradient(cv::Mat values, const QLinearRamp &ramp, double invalidValue)
{
    // Black from the start, so refused input and skipped elements need no writing.
    cv::Mat result = cv::Mat::zeros(values.rows, values.cols, CV_8UC3);
    if (values.type() != CV_64FC1 || values.dims != 2 || values.empty())
        return result;
    double s = 0.0, e = 0.0;
    ramp.getRange(s, e);
    const QVector<QRgb> table = ramp.getColorTable(false, 256);
    for (int r = 0; r < values.rows; ++r) {
        const double *in = values.ptr<double>(r);
        uchar *out = result.ptr<uchar>(r);
        for (int c = 0; c < values.cols; ++c) {
            const double v = in[c];
            // An exact comparison: a NaN passed as invalidValue matches no element.
            if (v == invalidValue)
                continue;
            // With equal bounds every value sits in the middle of the scale,
            // as on the other colour scales.
            const double t = e == s ? 0.5 : (v - s) / (e - s);
            // Rounds to the nearest entry, halves upwards: t = 0.5 gives 127.5 + 0.5, so entry
            // 128.
            const double pos = std::floor(t * 255.0 + 0.5);
            // Out-of-range values wrap around the table; NaN and values too
            // large for an integer take entry 0.
            long long index = 0;
            // The % operator keeps the sign of its left side, hence the added 256: 300 becomes 44
            // and -1 becomes 255. NaN fails both comparisons.
            if (pos > -9.0e18 && pos < 9.0e18)
                index = ((static_cast<long long>(pos) % 256) + 256) % 256;
            const QRgb rgb = table[static_cast<int>(index)];
            // Red comes first, so OpenCV functions that expect blue first, such as imwrite(), need
            // the channels swapped.
            out[3 * c] = static_cast<uchar>(qRed(rgb));
            out[3 * c + 1] = static_cast<uchar>(qGreen(rgb));
            out[3 * c + 2] = static_cast<uchar>(qBlue(rgb));
        }
    }
    return result;
}

} // namespace qvdefs
