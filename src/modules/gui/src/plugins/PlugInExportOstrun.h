#pragma once

#include "plugins/PlugInExportQuintel.h"

// Hands each created height point to the SEMA CAD program: the line "POINT
// NAME= name X= x Y= y Z= z" in "MESSPUNKT.TMP", announced by the registered
// message "WM_POINT_APP_TO_SEMA". Works like the Flexijet connector.
class PlugInExportOstrun : public PlugInExportQuintel
{
    Q_OBJECT
public:
    static std::shared_ptr<PlugInExportOstrun> getInstance();

    // The program uses getInstance; tests make connectors of their own.
    PlugInExportOstrun();

    // Empty unless the point's parent is a scan or a layout.
    QString getFileString(std::shared_ptr<ElementHeightPoint> point) override;

    static const char *const FILE_NAME;
    static const char *const MESSAGE_NAME;
};
