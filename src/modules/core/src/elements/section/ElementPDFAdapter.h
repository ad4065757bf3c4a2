#pragma once

#include <QColor>
#include <QDate>
#include <QDomElement>
#include <QString>

#include <memory>

class Element;

// Settings of the PDF report of a sheet or product element: file, paper
// format and resolution, report texts, acquisition dates, scale bar, grid,
// page background, logo and link. A mix-in listed after Element; the
// element that has it overrides clone and print and calls the adapter's
// own versions for this part.
class ElementPDFAdapter
{
public:
    // Paper format, resolution, background and logo from the configuration;
    // both dates today until they are set.
    ElementPDFAdapter();

    // Copies these settings into target when it has this base.
    virtual void clone(std::shared_ptr<Element> target);
    virtual void print(bool full);
    // Appends "custom" (report texts) and "PDF" (page settings and file) to
    // node, the "Export" element. The file is written relative to the folder
    // of path unless the owning element keeps absolute paths. The dates are
    // written once they were set (or read): a date that only stands for
    // today would make the same settings give other bytes on another day.
    virtual void toDomElement(QDomElement &node, const QString &path);
    // Reads them back. The file is resolved against path and must lie in the
    // folders of the project path belongs to; another file is refused
    // (logged, emptied). Always true.
    virtual bool fromDomElement(const QDomElement &node, const QString &path);

    virtual QString getPdfFilePath() const { return m_pdfFilePath; }
    virtual void setPdfFilePath(const QString &path) { m_pdfFilePath = path; }
    // Dots per inch.
    virtual int getDpi() const { return m_dpi; }
    virtual void setDpi(int dpi) { m_dpi = dpi; }
    // Index into qvdefs::PaperFormats.
    virtual int getPaperFormat() const { return m_paperFormat; }
    virtual void setPaperFormat(int format) { m_paperFormat = format; }
    virtual QString getTitle() const { return m_title; }
    virtual void setTitle(const QString &title) { m_title = title; }
    virtual QString getTeam() const { return m_team; }
    virtual void setTeam(const QString &team) { m_team = team; }
    virtual QString getComment() const { return m_comment; }
    virtual void setComment(const QString &comment) { m_comment = comment; }
    // The acquisition dates; today while not set.
    virtual QDate getDateFrom() const { return m_dateFrom.isValid() ? m_dateFrom : QDate::currentDate(); }
    virtual void setDateFrom(const QDate &date) { m_dateFrom = date; }
    virtual QDate getDateTo() const { return m_dateTo.isValid() ? m_dateTo : QDate::currentDate(); }
    virtual void setDateTo(const QDate &date) { m_dateTo = date; }
    virtual bool isScaler() const { return m_scaler; }
    virtual void setScaler(bool scaler) { m_scaler = scaler; }
    virtual bool isGrid() const { return m_grid; }
    virtual void setGrid(bool grid) { m_grid = grid; }
    // Page background. Not virtual on purpose: a sheet element has a
    // background of its own under the same name, and a virtual one would
    // make the two settings one (reading the report settings would then
    // overwrite the sheet's colour).
    QColor getBackground() const { return m_background; }
    void setBackground(const QColor &color) { m_background = color; }
    virtual QString getLogo() const { return m_logo; }
    virtual void setLogo(const QString &logo) { m_logo = logo; }
    // Written by the web export; the adapter's own node leaves it out.
    virtual QString getLinkPath() const { return m_linkPath; }
    virtual void setLinkPath(const QString &link) { m_linkPath = link; }

protected:
    ~ElementPDFAdapter() = default;

private:
    QString m_pdfFilePath;
    int m_dpi = 150;
    int m_paperFormat = 4;
    QString m_title;
    QString m_team;
    QString m_comment;
    // Invalid until set.
    QDate m_dateFrom;
    QDate m_dateTo;
    bool m_scaler = true;
    bool m_grid = false;
    QColor m_background = QColor(Qt::white);
    QString m_logo;
    QString m_linkPath;
};
