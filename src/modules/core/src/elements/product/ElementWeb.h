#pragma once

#include "elements/Element.h"
#include "elements/ElementProcessable.h"
#include "elements/section/ElementPDFAdapter.h"

#include <QRectF>
#include <QString>
#include <QStringList>

// A web-page and PDF export of a project: a rectangle on a layout sheet, the
// scans around it up to the scan radius, the HTML page made from a template
// with an embedded panorama or point-cloud view and the PDF report (its
// settings are those of the PDF adapter). The processable's output file is
// the HTML page.
class ElementWeb : public Element, public ElementProcessable, public ElementPDFAdapter
{
public:
    ElementWeb();
    ~ElementWeb() override;

    // Sheet coordinates.
    virtual QRectF getSheetRect() const { return m_sheetRect; }
    virtual void setSheetRect(const QRectF &rect) { m_sheetRect = rect; }
    virtual QString getHtmlTemplate() const { return m_htmlTemplate; }
    virtual void setHtmlTemplate(const QString &path) { m_htmlTemplate = path; }
    // Index into getPanoViewTypeNames(): 0 none, 1 planar, 2 bubble, 3 point cloud.
    virtual int getPanoViewType() const { return m_panoViewType; }
    virtual void setPanoViewType(int type) { m_panoViewType = type; }
    virtual bool getUseColorPanos() const { return m_useColorPanos; }
    virtual void setUseColorPanos(bool color) { m_useColorPanos = color; }
    virtual bool getPdfScanPositions() const { return m_pdfScanPositions; }
    virtual void setPdfScanPositions(bool on) { m_pdfScanPositions = on; }
    virtual bool getPdfScanInfo() const { return m_pdfScanInfo; }
    virtual void setPdfScanInfo(bool on) { m_pdfScanInfo = on; }
    virtual bool getPdfScanNames() const { return m_pdfScanNames; }
    virtual void setPdfScanNames(bool on) { m_pdfScanNames = on; }
    virtual bool getPdfAnnotations() const { return m_pdfAnnotations; }
    virtual void setPdfAnnotations(bool on) { m_pdfAnnotations = on; }
    // 0 left, 1 right.
    virtual int getWebWindow() const { return m_webWindow; }
    virtual void setWebWindow(int window) { m_webWindow = window; }
    virtual QStringList getCustomFiles() const { return m_customFiles; }
    virtual void setCustomFiles(const QStringList &files) { m_customFiles = files; }
    virtual QStringList getAuxList1() const { return m_auxList1; }
    virtual void setAuxList1(const QStringList &list) { m_auxList1 = list; }
    virtual QStringList getAuxList2() const { return m_auxList2; }
    virtual void setAuxList2(const QStringList &list) { m_auxList2 = list; }
    virtual qint64 getPointAmount() const { return m_pointAmount; }
    virtual void setPointAmount(qint64 amount) { m_pointAmount = amount; }
    virtual qint64 getAuxCount() const { return m_auxCount; }
    virtual void setAuxCount(qint64 count) { m_auxCount = count; }
    virtual double getPointSize() const { return m_pointSize; }
    virtual void setPointSize(double size) { m_pointSize = size; }
    // One of getPointSizingNames().
    virtual QString getPointSizing() const { return m_pointSizing; }
    virtual void setPointSizing(const QString &sizing) { m_pointSizing = sizing; }

    QStringList getPanoViewTypeNames() const { return m_panoViewTypeNames; }
    QStringList getPointSizingNames() const { return m_pointSizingNames; }

    void print(bool full) override;
    // Serves the copy slots of all three bases.
    void clone(std::shared_ptr<Element> target) override;
    QDomElement toDomElement(QDomDocument &document, const QString &path) override;
    // False when "Process" or "Geometry" is missing; what was read stays.
    bool fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path) override;
    // Removes "<b>.pdf", "<b>.bat", the web folder of "<b>.html" and
    // "<b>.html" beside the output file, in this order, and nothing else.
    // Nothing to remove is success; stops with false at the first entry that
    // cannot be removed or lies outside the project.
    bool cleanProcessed() override;

    // Upgrade of a node of a layout file of version 3.3 (no other version):
    // the PDF beside the output file is listed as Export/PDF/FilePath.
    static void updateDomElement(QDomElement &node, double version);

    // The folder of a web export's page files: the HTML file's folder, "/",
    // its complete base name and the web folder suffix.
    static QString webFolderPath(const QString &htmlFile);

private:
    const QStringList m_panoViewTypeNames;
    const QStringList m_pointSizingNames;
    QRectF m_sheetRect;
    QString m_htmlTemplate;
    int m_panoViewType = 1;
    bool m_useColorPanos = true;
    bool m_pdfScanPositions = false;
    bool m_pdfScanInfo = true;
    bool m_pdfScanNames = false;
    bool m_pdfAnnotations = true;
    int m_webWindow = 0;
    QStringList m_customFiles;
    QStringList m_auxList1;
    QStringList m_auxList2;
    qint64 m_pointAmount = 40000000;
    qint64 m_auxCount = 100000;
    double m_pointSize = 1.0;
    QString m_pointSizing;
};
