#pragma once

#include <QPointer>
#include <QWidget>

class QComboBox;
class QProgressBar;
class QPushButton;

// The row of small buttons a view puts in its top-left corner, chosen by a
// bit set: 1 visibility, 2 planar, 4 bubble, 8 sheets (with the sheet box),
// 0x10 3D parameters, 0x20 overlap, 0x40 quality, 0x80 loading bar. The
// buttons are children of the view; the overlay itself takes 1 x 1 px. The
// view connects the buttons it asked for. The overlay deletes the buttons
// still alive when it goes; a button the view deleted first reads as null.
class QControlOverlay : public QWidget
{
    Q_OBJECT
public:
    QControlOverlay(QWidget *view, int bits);
    ~QControlOverlay() override;

    // The part of the view the visible buttons, box and bar cover (in view
    // coordinates); empty when none is visible.
    QRect occupiedRect() const;

    QPointer<QPushButton> visibilityButton;
    QPointer<QPushButton> planarButton;
    QPointer<QPushButton> bubbleButton;
    QPointer<QPushButton> sheetButton;
    QPointer<QPushButton> overlapButton;
    QPointer<QPushButton> qualityButton;
    QPointer<QPushButton> parameterButton;
    QPointer<QComboBox> sheetBox;
    QPointer<QProgressBar> loadingBar;
};
