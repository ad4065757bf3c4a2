#pragma once

#include <QString>
#include <QtGlobal>

// What the output file of a new job element depends on, taken from the
// element, its parent and the project.
struct OutputRequest {
    int type = 0;
    int projection = 0;
    // The first parent: its type code (0: none), name and, for a scan, id.
    int parentType = 0;
    QString parentName;
    qint64 parentScanId = -1;
    // Image format code of a merger or photo match.
    int imageFormat = 0;
    // Web export with its html switch on.
    bool htmlExport = false;
    // Virtual scan: its (already raised) id.
    bool virtualScan = false;
    qint64 scanId = -1;
};

// The project folders the candidates are made in.
struct OutputFolders {
    QString ortho;         // ends with "/"
    QString threeD;        // ends with "/"
    QString documentation; // ends with "/"
    QString indexFolder;   // absolute folder of the scan index, no "/" at the end
    QString projectBase;   // complete base name of the project file
    QString cloudFormat;   // suffix of cloud exports, as configured
};

// The output-file candidate number n of a job element. searchEnds is set
// when the kind has no numbered file (transformations, kinds without a
// pattern, virtual scans, plain scans): the result is then taken as it is.
// supported is false for a processable kind without a pattern.
QString outputCandidate(const OutputRequest &request, const OutputFolders &folders, int n, bool &searchEnds,
                        bool &supported);
