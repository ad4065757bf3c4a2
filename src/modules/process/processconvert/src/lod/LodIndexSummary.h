#pragma once

#include <QString>
#include <QtGlobal>

// What a scan's level-of-detail index (the ".zrdx" that LODScanRunner
// writes into "LevelOfDetail/<scan uuid>" beside the project's scan index)
// says its blocks hold: their points, which are all the points of the
// scan's top cube, and that cube's edge (the coarsest block's).
struct LodIndexSummary {
    qint64 points = 0;
    double cubeSize = 0.0; // 0 when no block of level 0 gives it
    bool complete = false; // every block counted
};

// Reads the index at path, counting the blocks' points until more than
// enough are counted (all of them when enough is negative): an index of a
// large scan lists thousands of blocks. A point count that is not a number
// of 0 or more counts as none. False, with the reason in *error, when the
// file cannot be opened or is not well-formed up to where the count ended.
bool readLodIndexSummary(const QString &path, qint64 enough, LodIndexSummary &summary, QString *error = nullptr);
