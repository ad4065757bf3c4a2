#pragma once

#include <QString>

#include <memory>

class ElementBaseSection;

// The job file of one layout render, which the program hands to the scan
// converter's layout form (the password of enciphered scans travels here,
// never on the command line). XML, root "LayoutJob" version 1:
//   Project      the project file (owner of the layout file)
//   ScanIndex    the scan index
//   Output       the layout file to write
//   Password     of the scans (optional)
//   Element      the layout element as its XML node
// Written through the atomic writer, readable by its owner only.
struct LayoutJobFile
{
    QString project;
    QString scanIndex;
    QString output;
    QString password;
    std::shared_ptr<ElementBaseSection> element;

    bool write(const QString &path, QString *error) const;
    // False (error set) for a missing or malformed file or an element that
    // does not read.
    bool read(const QString &path, QString *error);
};
