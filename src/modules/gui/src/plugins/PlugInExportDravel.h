#pragma once

#include "plugins/PlugInExport.h"

#include <QMap>
#include <QMutex>
#include <QString>

// Hands created, changed and removed annotation elements to the Dravel CAD
// connector, a program beside this one that reads them from a layout file
// (".kvo"). Each run reads the hand-over file when it exists, adds the queued
// elements, keeps only the newest copy of every element and writes the file
// back atomically. Elements the connector has received unchanged are not
// sent again.
class PlugInExportDravel : public PlugInExport
{
    Q_OBJECT
public:
    static std::shared_ptr<PlugInExportDravel> getInstance();

    // The program uses getInstance; tests make connectors of their own.
    PlugInExportDravel();

    // A vector point or line stands for its vectorizer group; elements that
    // are not saveable or unchanged are not queued.
    void writeElement(std::shared_ptr<Element> element) override;
    // Selections (type 1018) are not handed over.
    void removeElement(std::shared_ptr<Element> element) override;

    // True when the element's XML form differs from the one last queued or
    // written (its checksum is then recorded as queued), false when unchanged.
    // The XML form is built only for elements that are not vector drawings.
    bool testChanged(std::shared_ptr<Element> element);

    // The hand-over file: the trimmed setting "QuarvindDravelFilePath", or
    // "quarvinddravel.kvo" in the hand-over folder when that is blank.
    static QString handOverPath();

    // Name of the file in the hand-over folder.
    static const char *const DEFAULT_FILE_NAME;

signals:
    // Worker: an entry was written (or dropped because it did not rebuild).
    void emitHandled(QString id, uint checksum, bool written);

private slots:
    void onHandled(QString id, uint checksum, bool written);

protected:
    void run() override;

private:
    bool testChanged(const std::shared_ptr<Element> &element, quint32 &checksum);
    // CRC-32 standing for the element's XML form: of the form itself, or for
    // a vector drawing the drawing's own checksum of its form.
    static quint32 formChecksum(const std::shared_ptr<Element> &element);
    // GUI thread: the open project's file, for the run to compare and store.
    void rememberProject();
    QString project() const;

    // Element id (with braces) -> checksum of its XML form as last written.
    QMap<QString, int> checksums;
    // The same for forms queued but not yet written.
    QMap<QString, int> pendingChecksums;

    mutable QMutex m_projectMutex;
    QString m_project;
};
