#pragma once

#include <QString>

#include <memory>

class Element;

// The live hand-over of elements to the CAD programs: which writer gets a
// created, changed or removed element, by the configuration switches.
namespace cadhandover {

enum class Writer { None, Flexijet, Dravel, Sema };

// Created elements go to the first writer whose switch is on, read in the
// order "ConnectCADFlexi" (default off), "ConnectCADQuarvind" (on),
// "ConnectCADSema" (off). Nothing while the hand-over is not active.
Writer forCreated(bool active);
// Changed and removed elements go only to the connector's writer when
// "ConnectCADQuarvind" (default on) is on.
Writer forChanged(bool active);
Writer forRemoved(bool active);

// The writer's class name, for the log.
QString writerName(Writer writer);

// Queues the element (or its removal) with the writer's connector; false
// for no writer or no element. The connector filters what it takes.
bool handOver(Writer writer, const std::shared_ptr<Element> &element, bool remove);

} // namespace cadhandover
