#include "export/LayoutFormatWriters.h"

#include "export/KvoExport.h"
#include "export/KvoExportLayout.h"

namespace qvdefs {

namespace {

void step(const LayoutExportRequest &request)
{
    if (request.step) {
        request.step();
    }
}

bool stopped(const LayoutExportRequest &request)
{
    return request.stop && request.stop();
}

// One drawing through the CAD converter with the request's stop; how the
// converter ended abnormally goes to the request.
bool drawing(const LayoutExportRequest &request, EXPORTTYPES format, bool relative)
{
    Kvo2DwgRun run;
    run.stop = request.stop;
    const bool written = writeKVO2TeighaDXFDWG(request.section, request.sheet, format, relative, &run);
    if (!run.abnormal.isEmpty() && request.abnormal) {
        request.abnormal(run.abnormal);
    }
    return written;
}

// DXF: the drawing with relative image paths, then the absolute one, one
// progress step each.
LayoutFormatWriter dxfWriter()
{
    LayoutFormatWriter writer;
    writer.write = [](const LayoutExportRequest &r) {
        step(r);
        const bool relative = drawing(r, EXPORT_DXF, true);
        if (stopped(r)) {
            return false;
        }
        step(r);
        const bool absolute = drawing(r, EXPORT_DXF, false);
        return relative && absolute;
    };
    writer.files = [](const QString &layoutFile, quint64 sheet, bool) {
        return QStringList{layoutDrawingFile(layoutFile, sheet, EXPORT_DXF, true),
                           layoutDrawingFile(layoutFile, sheet, EXPORT_DXF, false)};
    };
    return writer;
}

// DWG: the CAD converter writes DXF only; the request gets ".dxf". The
// absolute-path drawing only when asked for.
LayoutFormatWriter dwgWriter()
{
    LayoutFormatWriter writer;
    writer.write = [](const LayoutExportRequest &r) {
        step(r);
        bool ok = drawing(r, EXPORT_DWG, true);
        if (r.absoluteDwg && !stopped(r)) {
            ok = drawing(r, EXPORT_DWG, false) && ok;
        }
        return ok;
    };
    writer.files = [](const QString &layoutFile, quint64 sheet, bool absoluteDwg) {
        QStringList files{layoutDrawingFile(layoutFile, sheet, EXPORT_DWG, true)};
        if (absoluteDwg) {
            files << layoutDrawingFile(layoutFile, sheet, EXPORT_DWG, false);
        }
        return files;
    };
    return writer;
}

// A textured scene; Collada carries the project's geo-reference shift, the
// other formats the identity.
LayoutFormatWriter sceneWriter(EXPORTTYPES format)
{
    LayoutFormatWriter writer;
    writer.write = [format](const LayoutExportRequest &r) {
        step(r);
        cv::Mat_<double> motion;
        if (format == EXPORT_COLLADA && r.geoRefShift) {
            motion = r.geoRefShift();
        }
        return writeKVO2Assimp(r.section, r.sheet, format, motion);
    };
    writer.files = [format](const QString &layoutFile, quint64 sheet, bool) {
        return QStringList{layoutSceneFile(layoutFile, sheet, format)};
    };
    return writer;
}

LayoutFormatWriter kmzWriter()
{
    LayoutFormatWriter writer;
    writer.write = [](const LayoutExportRequest &r) {
        step(r);
        return writeKVO2KMZ(r.section, r.sheet, cv::Mat_<double>());
    };
    return writer;
}

LayoutFormatWriter worldFilesWriter()
{
    LayoutFormatWriter writer;
    writer.write = [](const LayoutExportRequest &r) {
        step(r);
        return writeKVO2WorldFiles(r.section);
    };
    return writer;
}

QMap<int, LayoutFormatWriter> buildWriters()
{
    QMap<int, LayoutFormatWriter> writers{
        {EXPORT_DXF, dxfWriter()},
        {EXPORT_DWG, dwgWriter()},
        {EXPORT_KMZ, kmzWriter()},
        {EXPORT_WORLD, worldFilesWriter()},
    };
    // Every scene format is written by the scene builder, which picks the
    // format by the file's extension.
    for (const ExportFormat &format : exportFormatTable()) {
        if (format.offers & OFFER_LAYOUT_SCENE) {
            writers.insert(format.id, sceneWriter(format.id));
        }
    }
    return writers;
}

} // namespace

const QMap<int, LayoutFormatWriter> &layoutFormatWriters()
{
    static const QMap<int, LayoutFormatWriter> writers = buildWriters();
    return writers;
}

} // namespace qvdefs
