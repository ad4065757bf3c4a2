/*
 * Shows a colour ramp with one marker per stop and lets the mouse add stops and open the pop-up.
 * The table model holds the ramp, and the markers are derived from it. A change takes a copy from
 * getRamp, edits it and passes it to setRamp, which stores it and calls onTableModelChanged to
 * bring the markers in line and emit rampChanged. Edits made in the stop table reach the same
 * function through the model's queued dataChanged.
 */
#include "widgets/ramp/QColorRampEditor.h"

#include "messages/ModalAnswer.h"
#include "widgets/ramp/ColorRampTableModel.h"
#include "widgets/ramp/QColorRampEditorSlider.h"
#include "widgets/ramp/QPopUpRampEditor.h"
#include "widgets/ramp/QRampWidget.h"
#include "widgets/ramp/QSliderTextWidget.h"
#include "widgets/ramp/QSlidersWidget.h"

#include <QBoxLayout>
#include <QColorDialog>
#include <QDebug>
#include <QMouseEvent>

#include <cmath>

QColorRampEditor::QColorRampEditor(QWidget *parent, int o)
    : QWidget(parent)
    , orientation(o)
{
    setMinimumSize(40, 40);
    setContentsMargins(0, 0, 0, 0);
    model = new ColorRampTableModel(this);
    // Edits in the pop-up's stop table reach the markers through the event
    // loop, after the editing call has returned.
    qRegisterMetaType<QVector<int>>("QVector<int>");
    connect(model, &ColorRampTableModel::dataChanged, this, &QColorRampEditor::onTableModelChanged,
            Qt::QueuedConnection);

    // 1 means horizontal, with the markers under the ramp; any other value means vertical, with
    // the markers to its right.
    const bool horizontal = orientation == 1;
    auto *layout = new QBoxLayout(horizontal ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    rampWidget = new QRampWidget(this);
    rampWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    rampWidget->setMinimumSize(5, 5);
    rampWidget->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(rampWidget);

    slidersWidget = new QSlidersWidget(this);
    slidersWidget->setContentsMargins(0, 0, 0, 0);
    textWidget = new QSliderTextWidget(this);
    if (horizontal) {
        slidersWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        slidersWidget->setFixedHeight(16);
        textWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        textWidget->setFixedHeight(12);
    } else {
        slidersWidget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        slidersWidget->setFixedWidth(16);
        textWidget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        textWidget->setFixedWidth(12);
    }
    layout->addWidget(slidersWidget);
    layout->addWidget(textWidget);
    textWidget->hide();

    // Needs the model and the three widgets above, since it places markers and refreshes the
    // strips, but neither the dialog nor the pop-up, which do not exist yet.
    setRamp(QLinearRamp());

    colorDialog = std::make_unique<QColorDialog>(this);

    popup = new QPopUpRampEditor(this, Qt::Popup);
    popup->setContentsMargins(0, 0, 0, 0);
    // The pop-up's boxes show the editor's flags from the start.
    popup->setDiscrete(discrete);
    popup->setDynamic(dynamic);
    popup->hide();
}

// The markers are children of the slider strip and go with it.
QColorRampEditor::~QColorRampEditor() = default;

QLinearRamp QColorRampEditor::getRamp() const
{
    // The caller gets a copy; changes to it show only once they go through setRamp.
    return model->getRamp();
}

bool QColorRampEditor::setRamp(QLinearRamp ramp)
{
    model->setRamp(ramp);
    // The model announces a whole new ramp with row signals and not with dataChanged, so the
    // markers have to be updated by a direct call.
    onTableModelChanged();
    return true;
}

void QColorRampEditor::setRange(double start, double end)
{
    QLinearRamp ramp = getRamp();
    ramp.setRange(start, end);
    setRamp(ramp);
}

int QColorRampEditor::axisLength() const
{
    const QRect r = slidersWidget->contentsRect();
    return orientation == 1 ? r.width() : r.height();
}

double QColorRampEditor::relativeAtPosition(int position) const
{
    // The usable axis leaves out boundSpace at both ends. If boundSpace were 6 and the axis 112
    // pixels, position 56 would give (56 - 6) / 100 = 0.5. Positions in the end spaces give
    // results below 0 or above 1; nothing is clamped here.
    return double(position - boundSpace) / double(axisLength() - 2 * boundSpace);
}

double QColorRampEditor::valueAtPosition(int position) const
{
    double start = 0.0, end = 0.0;
    getRamp().getRange(start, end);
    return start + (end - start) * relativeAtPosition(position);
}

// The inverse of valueAtPosition, less half the marker's length so that its middle sits on the
// value. With the range 0 to 10, an axis of 112, a boundSpace of 6 and a marker 8 long, the value
// 5 gives 50 - 4 + 6 = 52, and the middle lies at 56.
void QColorRampEditor::moveSliderToValue(double value, QColorRampEditorSlider *slider) const
{
    if (!slider)
        return;
    double start = 0.0, end = 0.0;
    getRamp().getRange(start, end);
    // A range without extent divides by zero here; the result is then not finite, which the test
    // below catches.
    const double t = (value - start) / (end - start);
    const int length = orientation == 1 ? slider->width() : slider->height();
    const double at = (axisLength() - 2 * boundSpace) * t - length / 2 + boundSpace;
    // A ramp without extent has no place for its stops: they sit at its start.
    const int pixel = std::isfinite(at) ? static_cast<int>(at) : boundSpace - length / 2;
    if (orientation == 1)
        slider->move(pixel, 0);
    else
        slider->move(0, pixel);
}

// Marker i stands for stop i. Existing markers are reused, and only the difference in number is
// removed from or added to the end, so a marker may change its colour and place.
void QColorRampEditor::onTableModelChanged()
{
    const QLinearRamp ramp = getRamp();
    const QList<double> values = ramp.getStopPositions(true);
    const QList<QColor> colours = ramp.getStopColors();
    while (sliders.size() > values.size()) {
        QColorRampEditorSlider *last = sliders.takeLast();
        // Hidden at once but deleted from the event loop, so that a marker whose own event handler
        // led here is not freed while that handler still runs.
        last->hide();
        last->deleteLater();
    }
    while (sliders.size() < values.size())
        sliders.append(new QColorRampEditorSlider(orientation, colours[sliders.size()], slidersWidget));
    for (int i = 0; i < values.size(); ++i) {
        sliders[i]->setColor(colours[i]);
        moveSliderToValue(values[i], sliders[i]);
        sliders[i]->update();
        // A child created after its parent was shown stays hidden until it is shown itself.
        sliders[i]->show();
    }
    updateRampWidgets(true);
    // Sent whatever slideUpdate says, unlike the signal in updateRampWidgets.
    emit rampChanged();
}

// Repaints the strips that are visible. Callers that change only the text's look pass false, as
// the ramp's meaning stays the same; the signal also needs slideUpdate.
void QColorRampEditor::updateRampWidgets(bool notify)
{
    if (rampWidget->isVisible())
        rampWidget->update();
    if (textWidget->isVisible())
        textWidget->update();
    if (slideUpdate && notify)
        emit rampChanged();
}

// Presets are kept as texts and their names are read from them anew at each call. Names and texts
// grow in step, so name i belongs to text i. Of several ramps with one name the first stays,
// whether the others come in this call or a later one.
void QColorRampEditor::addPresetColorRamps(QStringList ramps)
{
    QStringList names;
    for (const QString &text : qAsConst(presetRamps)) {
        QLinearRamp ramp;
        ramp.fromStyleSheet(text);
        names << ramp.getName();
    }
    for (const QString &text : qAsConst(ramps)) {
        QLinearRamp ramp;
        // An unreadable text is never listed: it could only show up under
        // the default name and apply stops that are not its own.
        if (!ramp.fromStyleSheet(text)) {
            qWarning() << "Preset colour ramp skipped, it cannot be read:" << text;
            continue;
        }
        if (names.contains(ramp.getName()))
            continue;
        names << ramp.getName();
        presetRamps << text;
    }
    popup->setPresetNames(names);
    emit presetRampsChanged(presetRamps);
}

void QColorRampEditor::setMappingTextVisualize(bool visible)
{
    mappingTextVisible = visible;
    textWidget->setVisible(visible);
    updateRampWidgets(false);
}

void QColorRampEditor::setMappingTextColor(QColor colour)
{
    textColor = colour;
    updateRampWidgets(false);
}

void QColorRampEditor::setMappingTextAccuracy(int decimals)
{
    textAccuracy = decimals;
    updateRampWidgets(false);
}

void QColorRampEditor::setDiscrete(bool on)
{
    discrete = on;
    // The flag is kept here and mirrored in the pop-up, so that its box agrees when the change
    // comes from code.
    popup->setDiscrete(on);
    updateRampWidgets(true);
}

void QColorRampEditor::setDynamic(bool on)
{
    dynamic = on;
    popup->setDynamic(on);
    updateRampWidgets(true);
}

void QColorRampEditor::setSliderVisibility(bool visible)
{
    for (QColorRampEditorSlider *s : qAsConst(sliders))
        s->setVisible(visible);
}

void QColorRampEditor::setColorChoose(QColorDialog *dialog)
{
    // The editor takes ownership and deletes the dialog it had. After a null pointer
    // chooseStopColor returns false.
    colorDialog.reset(dialog);
}

void QColorRampEditor::setSlideUpdate(bool on)
{
    slideUpdate = on;
}

// Returns true only when a colour was accepted and stored. Without a dialog, with an index outside
// the stops or after a cancel the ramp is left as it was.
bool QColorRampEditor::chooseStopColor(int index)
{
    QLinearRamp ramp = getRamp();
    if (!colorDialog || index < 0 || index >= ramp.stopCount())
        return false;
    QGradientStop stop = ramp.getStop(index, true);
    colorDialog->setCurrentColor(stop.second);
    if (ModalAnswer::exec(*colorDialog) != QDialog::Accepted)
        return false;
    stop.second = colorDialog->selectedColor();
    // The stop goes back with the position it was read with, in the ramp's range, so only its
    // colour changes.
    ramp.setStop(stop, index, true);
    setRamp(ramp);
    return true;
}

void QColorRampEditor::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const QRect r = contentsRect();
        const QRect inner = orientation == 1 ? r.adjusted(boundSpace, 0, -boundSpace, 0)
                                             : r.adjusted(0, boundSpace, 0, -boundSpace);
        // The second argument leaves out the edge pixels as well, so a new stop falls strictly
        // between the ends of the range and not onto them.
        if (inner.contains(event->pos(), true)) {
            QLinearRamp ramp = getRamp();
            const int p = orientation == 1 ? event->pos().x() : event->pos().y();
            // The click is in the editor's coordinates; they match the slider strip's along the
            // axis because all margins are 0.
            ramp.addStop(valueAtPosition(p), Qt::white, true);
            setRamp(ramp);
            updateRampWidgets(true);
        }
    } else if (event->button() == Qt::RightButton) {
        if (popup->isVisible())
            popup->hide();
        else
            popup->showPopup();
    }
}

// Markers sit at pixel positions, so a new length has to move them. The ramp itself does not
// change, hence no signal.
void QColorRampEditor::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QLinearRamp ramp = getRamp();
    const QList<double> values = ramp.getStopPositions(true);
    const QList<QColor> colours = ramp.getStopColors();
    // Stops at the shorter list, since the number of markers follows the stops only in
    // onTableModelChanged.
    for (int i = 0; i < values.size() && i < sliders.size(); ++i) {
        sliders[i]->setColor(colours[i]);
        moveSliderToValue(values[i], sliders[i]);
        sliders[i]->show();
    }
}
