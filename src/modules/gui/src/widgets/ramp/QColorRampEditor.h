#pragma once

#include "color/QLinearRamp.h"

#include <QColor>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <memory>

class ColorRampTableModel;
class QColorDialog;
class QColorRampEditorSlider;
class QPopUpRampEditor;
class QRampWidget;
class QSliderTextWidget;
class QSlidersWidget;

// Shows one colour ramp and lets the user edit its stops with the mouse: a
// left click on the preview adds a white stop, inner markers are dragged
// (out of the strip: removed) or removed with a right click, a double click
// on any marker recolours it, and a right click on the preview opens the
// pop-up editor with generated and preset ramps, bounds and the stop table.
// Three strips along the ramp axis: the gradient preview, the stop markers
// and the optional value labels. The ramp lives in the stop model; getRamp
// hands out a copy.
class QColorRampEditor : public QWidget
{
    Q_OBJECT

public:
    // orientation 1: horizontal ramp, strips stacked top to bottom; any
    // other value: vertical ramp, strips side by side.
    explicit QColorRampEditor(QWidget *parent = nullptr, int orientation = 1);
    ~QColorRampEditor() override;

    QLinearRamp getRamp() const;
    // Re-ranges a copy of the ramp (stops keep their relative positions)
    // and sets it.
    void setRange(double start, double end);
    QStringList getPresetRamps() const { return presetRamps; }
    bool isDiscrete() const { return discrete; }
    bool isDynamic() const { return dynamic; }
    QPopUpRampEditor *getPopup() const { return popup; }
    ColorRampTableModel *getModel() const { return model; }
    QColorDialog *getColorDialog() const { return colorDialog.get(); }

    int getOrientation() const { return orientation; }
    int getBoundSpace() const { return boundSpace; }
    bool isMappingTextVisible() const { return mappingTextVisible; }
    QColor getMappingTextColor() const { return textColor; }
    int getMappingTextAccuracy() const { return textAccuracy; }
    bool isSlideUpdate() const { return slideUpdate; }
    const QVector<QColorRampEditorSlider *> &getSliders() const { return sliders; }
    QRampWidget *getRampWidget() const { return rampWidget; }
    QSlidersWidget *getSlidersWidget() const { return slidersWidget; }
    QSliderTextWidget *getSliderTextWidget() const { return textWidget; }

    // The value at a pixel coordinate along the ramp axis of the slider
    // strip; the bound space at both ends is left out of the mapping.
    double valueAtPosition(int position) const;
    // Moves a marker so that its middle pixel sits at the value.
    void moveSliderToValue(double value, QColorRampEditorSlider *slider) const;
    // The relative position (0 to 1) of a pixel coordinate of the strip.
    double relativeAtPosition(int position) const;
    // Length of the slider strip's contents along the ramp axis.
    int axisLength() const;

public slots:
    bool setRamp(QLinearRamp ramp);
    // Adds the ramps whose names are not held yet, lists all preset names in
    // the pop-up and emits presetRampsChanged. Texts that cannot be read are
    // skipped with a log line.
    void addPresetColorRamps(QStringList ramps);
    void setMappingTextVisualize(bool visible);
    void setMappingTextColor(QColor colour);
    void setMappingTextAccuracy(int decimals);
    void setDiscrete(bool on = true);
    void setDynamic(bool on = true);
    void setSliderVisibility(bool visible);
    // Takes ownership of the dialog and deletes the one it replaces; null:
    // no recolouring.
    void setColorChoose(QColorDialog *dialog);
    void setSlideUpdate(bool on);
    virtual void updateRampWidgets(bool notify = true);
    void onTableModelChanged();

    // Runs the colour dialog on the colour of stop index; on acceptance the
    // stop keeps its value and takes the chosen colour. False when there is
    // no dialog, no such stop or the dialog was cancelled.
    bool chooseStopColor(int index);

signals:
    void rampChanged();
    void presetRampsChanged(QStringList ramps);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int orientation;
    int boundSpace = 5;
    bool discrete = false;
    bool dynamic = true;
    bool mappingTextVisible = false;
    QColor textColor = Qt::white;
    int textAccuracy = 1;
    bool slideUpdate = true;
    std::unique_ptr<QColorDialog> colorDialog;
    ColorRampTableModel *model = nullptr;
    QVector<QColorRampEditorSlider *> sliders;
    QRampWidget *rampWidget = nullptr;
    QSlidersWidget *slidersWidget = nullptr;
    QSliderTextWidget *textWidget = nullptr;
    QStringList presetRamps;
    QPopUpRampEditor *popup = nullptr;
};
