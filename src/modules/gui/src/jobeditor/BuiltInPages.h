#pragma once

#include "jobeditor/MVCJobEditorDock.h"

#include <QMap>

// The property page of each element type that has one (the Select page for
// the select mode). The pages' folder defines it, so that the dock does not
// depend on each page it shows.
const QMap<int, MVCJobEditorDock::PageMaker> &builtInPages();
