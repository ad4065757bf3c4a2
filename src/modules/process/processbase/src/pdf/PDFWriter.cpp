/*
 * Writes an A4 report through a chain of three objects: the painter draws on the PDF writer, which
 * writes into an atomic file. openPDF builds the chain and the fonts, newPage, drawHeader and
 * drawFooter draw on the current page, and closePDF takes the chain down in reverse order and
 * commits the file. The drawing methods do nothing while no report is open, and their positions
 * are fractions of the page size, so they don't depend on the resolution.
 */
#include "pdf/PDFWriter.h"

#include "defs/Styles.h"
#include "files/AtomicFile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QWidget>

#include <cmath>

// The report logo (also the program's share and header logo) is a resource of
// this library. A static library's resources are linked into a program only
// when something names their initialiser, which must be called outside any
// namespace.
static void initReportResources()
{
    Q_INIT_RESOURCE(report);
}

namespace {

// Web address named by the credit line of every report.
const QString CreditAddress = QStringLiteral("https://kelvane.example.org/");

// Design sizes of the eight report fonts; the point size is the integer part
// of design size / page scale.
const double FontDesignSizes[8] = {100, 50, 50, 30, 20, 10, 30, 30};

const QColor HeaderGrey(64, 64, 64);

} // namespace

const QColor PDFWriter::RuleBlue(86, 139, 183);
const QColor PDFWriter::FooterGrey(192, 192, 192);

PDFWriter::PDFWriter() : QObject(nullptr)
{
    // A static local is initialised once per process, so only the first writer registers the
    // resources.
    static const bool registered = (initReportResources(), true);
    Q_UNUSED(registered)
}

// A report that is still open is finished and committed here, not dropped.
PDFWriter::~PDFWriter()
{
    closePDF();
}

bool PDFWriter::closePDF()
{
    if (!m_file) {
        return false;
    }
    bool ok = true;
    // Ending the painter completes the PDF data, so it comes before the commit; if it fails, the
    // file is discarded instead. The painter and the writer go before m_file because they work on
    // its device.
    if (m_painter && m_painter->isActive()) {
        ok = m_painter->end();
    }
    m_painter.reset();
    m_pdf.reset();
    if (ok) {
        ok = m_file->commit();
    }
    if (!ok) {
        qWarning() << "PDF: Writing failed: " << m_file->targetPath() << m_file->errorString();
        m_file->discard();
    }
    m_file.reset();
    return ok;
}

bool PDFWriter::openPDF(QString path, QPageLayout::Orientation orientation)
{
    qDebug() << "PDF: Open A4 PDF with " << Resolution << " dpi";
    qDebug() << "PDF Path: " << path;
    // An earlier report is finished first, even if opening the new path then fails.
    closePDF();

    auto file = std::make_unique<AtomicFile>(path);
    if (path.isEmpty() || !file->open()) {
        qWarning() << "PDF: Cannot write " << path << file->errorString();
        return false;
    }
    auto pdf = std::make_shared<QPdfWriter>(&file->device());
    const QString title = tr("%1 Report").arg(QCoreApplication::applicationName());
    pdf->setTitle(title);
    pdf->setObjectName(title);
    // The layout is set before the painter begins, because begin creates the first page with it.
    pdf->setPageOrientation(orientation);
    pdf->setPageSize(QPageSize(QPageSize::A4));
    pdf->setResolution(Resolution);
    pdf->setPageMargins(QMarginsF(0, 0, 0, 0));

    auto painter = std::make_shared<QPainter>();
    if (!painter->begin(pdf.get())) {
        qWarning() << "PDF: Cannot start painting on " << path;
        painter.reset();
        pdf.reset();
        file->discard();
        return false;
    }
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);

    // The members are set only after each step has succeeded, so a failed open leaves no
    // half-built report. Moving the unique_ptr doesn't move the file object, so the device the
    // writer points to stays valid.
    m_file = std::move(file);
    m_pdf = std::move(pdf);
    m_painter = std::move(painter);

    m_pageScale = std::pow(std::sqrt(2.0), 4.0);
    m_unitFactor = 4.0 / m_pageScale;
    for (int i = 0; i < 8; ++i) {
        QFont font(QStringLiteral("Arial"));
        font.setWeight(QFont::Bold);
        font.setItalic(false);
        // The scale is about 4 and the cast cuts the fraction: design size 50 gives 12 points, 30
        // gives 7.
        font.setPointSize(static_cast<int>(FontDesignSizes[i] / m_pageScale));
        // Binding the font to the writer makes its point size follow the PDF's resolution, not the
        // screen's.
        m_fonts[i] = QFont(font, m_pdf.get());
    }
    return true;
}

QColor PDFWriter::getBackgroundColor() const
{
    return m_backgroundColor;
}

void PDFWriter::setBackgroundColor(QColor color)
{
    m_backgroundColor = color;
}

QFont PDFWriter::reportFont(int index) const
{
    // Callers count from 1, the array from 0: report font 2 is m_fonts[1]. Other numbers give the
    // default font.
    return (index >= 1 && index <= 8) ? m_fonts[index - 1] : QFont();
}

QRectF PDFWriter::pageRect() const
{
    if (!m_pdf) {
        return QRectF();
    }
    return QRectF(m_pdf->pageLayout().fullRectPixels(m_pdf->resolution()));
}

QRectF PDFWriter::marginRect() const
{
    const QRectF page = pageRect();
    // Only the sides are inset: with a margin of 0.05, a page 1000 wide gives x = 50 and width 900
    // at full height.
    return QRectF(page.x() + m_sideMargin * page.width(), page.y(), page.width() * (1.0 - 2.0 * m_sideMargin),
                  page.height());
}

void PDFWriter::newPage(bool startNewPage)
{
    if (!m_pdf || !m_painter) {
        return;
    }
    m_pdf->setPageMargins(QMarginsF(0, 0, 0, 0));
    // The first page exists once the painter has begun, so a caller passes false for it to avoid a
    // blank page.
    if (startNewPage) {
        m_pdf->newPage();
    }
    // The fill has to come before the page's content, which it would cover. The pen is left white
    // so that what follows shows on black.
    if (m_backgroundColor == QColor(Qt::black)) {
        m_painter->setBrush(QBrush(Qt::black));
        m_painter->setPen(QPen(Qt::black));
        m_painter->drawRect(pageRect());
        m_painter->setPen(QPen(Qt::white));
    }
}

QImage PDFWriter::headerImage(const QString &path)
{
    QImage image;
    if (!path.isEmpty()) {
        image.load(path);
    }
    // Reached for an empty path as well as for an image that failed to load. The result can still
    // be null, so drawHeader tests it.
    if (image.isNull()) {
        image.load(qvdefs::ReportHeaderLogo);
    }
    return image;
}

QString PDFWriter::creditLine()
{
    return tr("Created with %1 - %2").arg(QCoreApplication::applicationName(), CreditAddress);
}

void PDFWriter::drawHeader(QString title, QString imagePath)
{
    if (!m_painter) {
        return;
    }
    const QRectF page = pageRect();
    const QRectF p = marginRect();
    const double h = page.height();
    m_painter->save();

    QPen rule(RuleBlue, h / 400.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    m_painter->setPen(rule);
    const double ruleY = p.top() + 0.1 * h;
    m_painter->drawLine(QPointF(std::round(p.left()), std::round(ruleY)),
                        QPointF(std::round(p.right()), std::round(ruleY)));

    m_painter->setFont(m_fonts[1]);
    m_painter->setPen(HeaderGrey);
    m_painter->setBrush(HeaderGrey);
    m_painter->drawText(QRectF(p.left(), 0.04 * h, p.width(), (0.095 - 0.04) * h), Qt::AlignLeft | Qt::AlignBottom,
                        title);

    const QImage image = headerImage(imagePath);
    if (!image.isNull() && image.height() > 0) {
        double height = 0.08 * h;
        double width = height * image.width() / image.height();
        // The bottom edge is fixed before the width limit applies, so a wide image shrinks towards
        // it. With h = 1000, a width of 700 and a 600 x 100 image, 480 x 80 becomes 210 x 35,
        // reaching from 55 to 90.
        const double bottom = p.top() + 0.01 * h + height;
        if (width > 0.3 * p.width()) {
            width = 0.3 * p.width();
            height = width * image.height() / image.width();
        }
        const QRectF target(p.right() - width, bottom - height, width, height);
        m_painter->drawImage(target, image);
    }
    m_painter->restore();
}

void PDFWriter::drawFooter()
{
    if (!m_painter) {
        return;
    }
    const QRectF page = pageRect();
    const QRectF p = marginRect();
    const double h = page.height();
    const double margin = m_sideMargin;

    m_painter->setFont(m_fonts[1]);
    m_painter->setBrush(Qt::NoBrush);
    m_painter->setPen(QPen(RuleBlue, h / 400.0));
    // The side margin also sets the footer's height: with h = 1000 and margin 0.05 the rule lies
    // at 950, the logo box starts at 955 and the credit text lies between 955 and 975.
    const double ruleY = std::round(h - margin * h);
    m_painter->drawLine(QPointF(std::round(p.left()), ruleY), QPointF(std::round(p.right()), ruleY));

    QImage logo(qvdefs::ReportFooterLogo);
    if (!logo.isNull() && logo.height() > 0) {
        const QRectF box(QPointF(p.right() - 0.09 * h, h - 0.9 * margin * h), QPointF(p.right(), h));
        // The logo keeps its proportions and sits at the box's top left: a square one in a 90 x 45
        // box becomes 45 x 45.
        QSizeF size = QSizeF(logo.size()).scaled(box.size(), Qt::KeepAspectRatio);
        m_painter->drawImage(QRectF(box.topLeft(), size), logo);
    }

    m_painter->setFont(m_fonts[7]);
    m_painter->setPen(FooterGrey);
    const QRectF textBox(QPointF(p.left(), h - 0.9 * margin * h), QPointF(p.right(), h - 0.5 * margin * h));
    m_painter->drawText(textBox, Qt::AlignHCenter | Qt::AlignVCenter, creditLine());
}

void PDFWriter::setChildFonts(QWidget *form, int pixelSize)
{
    if (!form) {
        return;
    }
    // The search covers nested children but not the form itself. Each font is copied and changed,
    // so weight and style stay; the pixel size has to be above 0.
    const QList<QWidget *> widgets = form->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        QFont font = widget->font();
        font.setFamily(QStringLiteral("Tahoma"));
        font.setPixelSize(pixelSize);
        widget->setFont(font);
    }
}
