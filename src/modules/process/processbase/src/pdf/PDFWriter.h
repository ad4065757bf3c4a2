#pragma once

#include "status/CStatusAdapter.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPageLayout>
#include <QString>

#include <memory>

class AtomicFile;
class QPainter;
class QPdfWriter;
class QWidget;

// Base of the PDF reports: an A4 page at 300 dpi, the painter that draws on
// it, eight report fonts and the page furniture every report shares (header
// with title and image, footer with rule, logo and credit line, optional
// black background). The file is written to a temporary file beside the
// target, which replaces the target when the document is finished (the writer
// ends or opens another file).
class PDFWriter : public QObject, public CStatusAdapter
{
    Q_OBJECT
public:
    static constexpr int Resolution = 300;

    PDFWriter();
    ~PDFWriter() override;

    // Starts a document on path; false (with a log line) when the file cannot
    // be written. A document still open is finished first.
    virtual bool openPDF(QString path, QPageLayout::Orientation orientation);
    virtual QColor getBackgroundColor() const;
    virtual void setBackgroundColor(QColor color);

    // startNewPage: begin another page first. Black background: fills the
    // page black and leaves a white pen.
    void newPage(bool startNewPage);
    void drawHeader(QString title, QString imagePath);
    void drawFooter();
    // Gives every widget below form the "Tahoma" family at pixelSize, so that
    // rendered forms look alike on every machine.
    static void setChildFonts(QWidget *form, int pixelSize);

    QPainter *painter() const { return m_painter.get(); }
    QPdfWriter *device() const { return m_pdf.get(); }
    // Font 1 to 8 of the report fonts.
    QFont reportFont(int index) const;
    double getPageScale() const { return m_pageScale; }
    double getUnitFactor() const { return m_unitFactor; }

    // The image at path, or the logo when the path is empty or unreadable.
    static QImage headerImage(const QString &path);
    // Credit line of the footer.
    static QString creditLine();

    // Finishes the document and moves it onto its target; false when it
    // cannot be completed (the target then stays as it was).
    bool closePDF();

    // Rule colour of header and footer; colour of the footer's text.
    static const QColor RuleBlue;
    static const QColor FooterGrey;

    // The whole page in device pixels.
    QRectF pageRect() const;

private:
    QRectF marginRect() const;

    QColor m_backgroundColor = Qt::white;
    float m_sideMargin = 0.05f;
    std::unique_ptr<AtomicFile> m_file;
    std::shared_ptr<QPdfWriter> m_pdf;
    std::shared_ptr<QPainter> m_painter;
    double m_pageScale = 1.0;
    double m_unitFactor = 1.0;
    QFont m_fonts[8];
};
