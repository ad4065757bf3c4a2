#pragma once

#include "elements/Element.h"
#include "elements/ElementProcessable.h"

#include <QStringList>

// Parameters of converting a scan into the scan container. Runtime settings
// of the import: neither cloned beyond the bases nor written to XML.
class ElementConvert : public Element, public ElementProcessable
{
public:
    ElementConvert();
    ~ElementConvert() override;

    void print(bool full) override;
    // One definition for the same-named copy operations of both bases.
    void clone(std::shared_ptr<Element> target) override
    {
        Element::clone(target);
        ElementProcessable::clone(target);
    }

    virtual double getZrdCompression() const { return m_zrdCompression; }
    virtual void setZrdCompression(double value) { m_zrdCompression = value; }
    virtual QString getMode() const { return m_mode; }
    virtual void setMode(const QString &mode) { m_mode = mode; }
    virtual QString getSourceText() const { return m_sourceText; }
    virtual void setSourceText(const QString &text) { m_sourceText = text; }
    virtual QStringList getFileList() const { return m_fileList; }
    virtual void setFileList(const QStringList &files) { m_fileList = files; }
    // Scan columns per block.
    virtual int getBlockCol() const { return m_blockCol; }
    virtual void setBlockCol(int cols) { m_blockCol = cols; }
    // Scan rows per block.
    virtual int getBlockRow() const { return m_blockRow; }
    virtual void setBlockRow(int rows) { m_blockRow = rows; }
    virtual QString getPrefix() const { return m_prefix; }
    virtual void setPrefix(const QString &prefix) { m_prefix = prefix; }
    virtual double getMaxError() const { return m_maxError; }
    virtual void setMaxError(double value) { m_maxError = value; }
    virtual double getMaxDist() const { return m_maxDist; }
    virtual void setMaxDist(double value) { m_maxDist = value; }
    virtual bool getUseColor() const { return m_useColor; }
    virtual void setUseColor(bool use) { m_useColor = use; }
    virtual double getSinglePointDist() const { return m_singlePointDist; }
    virtual void setSinglePointDist(double value) { m_singlePointDist = value; }
    virtual bool isPreview() const { return m_preview; }
    virtual void setPreview(bool preview) { m_preview = preview; }
    virtual int getPreviewCols() const { return m_previewCols; }
    virtual void setPreviewCols(int cols) { m_previewCols = cols; }
    virtual int getPreviewRows() const { return m_previewRows; }
    virtual void setPreviewRows(int rows) { m_previewRows = rows; }
    // 3x1 shift vector.
    virtual cv::Mat_<double> getShift() const { return m_shift; }
    virtual void setShift(cv::Mat_<double> shift) { m_shift = shift; }
    virtual double getCubeSize() const { return m_cubeSize; }
    virtual void setCubeSize(double size) { m_cubeSize = size; }
    virtual double getUnitMulti() const { return m_unitMulti; }
    virtual void setUnitMulti(double multi) { m_unitMulti = multi; }

    // Scan columns to read per block for a scan of the given rows: the block
    // columns halved until a block holds at most 2^20 cells, at least 16.
    int getFittingBlockCols(int rows);

private:
    double m_zrdCompression = 1.0;
    QString m_mode;
    QString m_sourceText;
    QStringList m_fileList;
    int m_blockCol = 0;
    int m_blockRow = 512;
    QString m_prefix;
    double m_maxError;
    double m_maxDist = 0.0;
    bool m_useColor = true;
    double m_singlePointDist = 0.5;
    bool m_preview = true;
    int m_previewCols = 1000;
    int m_previewRows = 500;
    cv::Mat_<double> m_shift;
    double m_cubeSize = 10.0;
    double m_unitMulti = 1.0;
};
