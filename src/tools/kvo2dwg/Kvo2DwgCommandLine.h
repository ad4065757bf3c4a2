#pragma once

#include <QString>
#include <QStringList>

// The converter's command line. Jobs: "-c" (layout sheets, "-l" naming
// each by type name or sheet id), "--addPoints"
// (height points), "--addLines" (a vector drawing), "--addAnnotation" (a
// project's annotations), "-o qvp" with "--idwg" (read a drawing into an
// element exchange file). With "--enc" the paths are Base64 of their UTF-8
// bytes, with or without padding. "-d" switches the debug output on; a plain
// word right after it is skipped and never shown.
struct Kvo2DwgCommandLine {
    enum Job { None, Layout, Points, Lines, Annotations, Read, Help };

    Job job = None;
    QString input;
    QString output;
    QString exchange;
    QString unit = QStringLiteral("meter");
    QString version;
    bool relative = true;
    QString sheets;
    bool originProjection = false;
    QString cadLayer;
    QStringList types; // "DXF", "DWG" in the given order
    bool debug = false;
    // "--entity-limit <n>": a lower entity bound than the drawing's own (0:
    // the drawing's own), so that a check of the bound needs no drawing of a
    // million entities.
    int entityLimit = 0;
    QString error; // non-empty: the line is refused

    static Kvo2DwgCommandLine parse(const QStringList &arguments);
    static QString usage();
};
