#pragma once

#include "plugins/PlugInExport.h"

#include <QString>

class ElementHeightPoint;

// Hands each created height point to the measuring program of a Flexijet
// device: one line in the hand-over file "flexijet.tmp", then the registered
// message "WM_FLEXIJET_TO_EXTAPP_MESSAGE" (wParam 10, lParam 0) tells the
// program to read it.
class PlugInExportQuintel : public PlugInExport
{
    Q_OBJECT
public:
    static std::shared_ptr<PlugInExportQuintel> getInstance();

    // The program uses getInstance; tests make connectors of their own.
    PlugInExportQuintel();

    // Queues height points with a position; everything else is dropped.
    void writeElement(std::shared_ptr<Element> element) override;
    // Removals are not handed over.
    void removeElement(std::shared_ptr<Element> element) override;
    // "X=x Y=y Z=z X=a Y=b Z=c": the point and a second point on its line of
    // sight (the scanner position of a scan parent, a point 1000 m along the
    // box frame's third axis of a layout parent); empty for any other parent.
    virtual QString getFileString(std::shared_ptr<ElementHeightPoint> point);

    quint32 getMessageId() const { return messageId; }

    static const char *const FILE_NAME;
    static const char *const MESSAGE_NAME;
    static const char *const REPLY_MESSAGE_NAME;

protected:
    void run() override;

    // A number as the lines write it: fixed, four decimals, ".".
    static QString number(double value);

    // The registered message posted after each hand-over (0: not registered).
    quint32 messageId = 0;

private:
    // Writes the line and posts the message; false (reported) when the file
    // could not be written.
    bool handOver(const QString &line);
};
