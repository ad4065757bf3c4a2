#pragma once

#include <QColor>
#include <QString>

// Colours of the colour buttons of the settings pages.

// The colour laid over white by its own alpha, opaque: a fully opaque colour
// comes back unchanged, a fully transparent one is white.
QColor blendOnWhite(QColor c);

// White or black, whichever reads better on a button painted in `c`: white
// while the truncated luma 0.587 g + 0.299 r + 0.114 b is at most 150.
QColor contrastTextColor(QColor c);

// "QPushButton { background-color : #rrggbb; color : <text>; border: 4px
// solid <blend>; }" for a colour button showing `c`.
QString colorButtonStyleSheet(const QColor &c);
