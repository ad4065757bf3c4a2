#pragma once

#include <QString>

#include <memory>

class ElementBaseSection;
class ElementMerger;
class QVisibilityEditor;

// The merger a finished layout job gets when the setting "AutoMerge" is on:
// one merged image of the whole layout sheet.
namespace automerger {

// Opens the layout (unless opened says it is open already), creates the
// merger, prepares it and pushes it into the project's model. Null when the
// layout cannot be opened or read, or without a project model.
std::shared_ptr<ElementMerger> createFor(const std::shared_ptr<ElementBaseSection> &section, bool opened);

// Shapes a merger that the project manager has prepared (it holds its
// output file name): child of the section, the section's projection and
// view matrix, neither selected nor active, no image cut, the outline of
// the layout sheet's tiles (closed, five points) with the reference at
// their minimum corner, and the output file "<folder of its output>/<base
// name of the layout><extension>.<image suffix>". The visibility follows the
// editor when there is one. False (merger unchanged) when the layout file
// cannot be read.
bool shape(ElementMerger &merger, const std::shared_ptr<ElementBaseSection> &section, const QString &extension,
           const QVisibilityEditor *visibility);

} // namespace automerger
