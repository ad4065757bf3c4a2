#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <opencv2/core.hpp>

// The scans found in a list of input files, as the import dialogs show and
// import them. Scans are identified by their position in the reader's scan
// list (0, 1, 2, ...), not by the reader's own ids. Shared by the import
// helper of the new-project dialog and the import view's helper.
class ScanListAdapter
{
public:
    ScanListAdapter();

    // Each scan's name mapped to its position.
    QMap<QString, qint64> scanPositions;
    // Position to name; filled by the import view's helper only.
    QMap<qint64, QString> scanNames;
    // Position to the file that holds the scan and to the scan's position
    // inside that file alone (import view's helper only).
    QMap<qint64, QString> scanFiles;
    QMap<qint64, int> scanFileIndices;
    // Positions of the scans to import.
    QList<qint64> scanList;
    // The reader's 4x4 motion of each position's scan.
    QMap<qint64, cv::Mat> scanMotions;
    // Grid size of each position's scan (first and second dimension).
    QMap<qint64, qint64> rowCounts;
    QMap<qint64, qint64> colCounts;
    // Upper limit of converter processes that run at once; the owner sets
    // it from the configuration, the scan determination lowers it to the
    // reader's limit.
    int maxParallelImports = 256;
    // Every scan of the input has a scanner position.
    bool originAvailable = true;
    // Type id of the reader of the listed files (import view only).
    int scanSourceType = 0;
    // The input files as they were before the scan determination.
    QStringList scanInputFiles;
};
