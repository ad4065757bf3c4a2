#pragma once

class QObject;

namespace qvdefs {

// Makes every spin box, slider, combo box and date field below root take the
// wheel only while it has the keyboard focus (and the focus only by tab or
// click). Fields added to the tree later are guarded by the next call; a
// field is guarded once, by one filter that belongs to root, however often
// this is called.
void installDeadWheel(QObject *root);

// Lets the decimal spin boxes below root accept any typed text while it is
// being edited, by removing the validator of their text field.
void removeSpinBoxValidators(QObject *root);

} // namespace qvdefs
