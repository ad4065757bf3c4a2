#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

class QIODevice;

// The rows of a coordinate file as the import dialog shows them: table row 0
// is left empty for the role choosers that the view places over it, table
// row r >= 1 is data row r - 1. Every data row has the field count of the
// first one.
//
// The field texts of all rows are kept in one UTF-8 buffer with one end
// offset per field, so that files of millions of lines fit in memory; a
// cell the user edits is kept beside it and wins over the read text.
class CoordRowModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // Column separators, the item indices of the separator chooser.
    enum Separator { SEP_AUTO = 0, SEP_COMMA = 1, SEP_WHITESPACE = 2, SEP_SEMICOLON = 3 };
    // Decimal separators, the item indices of the decimal chooser.
    enum Decimal { DEC_DOT = 0, DEC_COMMA = 1 };

    // The most fields a row may have: far beyond the roles a column can
    // take; a wider line is no coordinate line, and every field of a row
    // gets a chooser of its own in the dialog.
    static constexpr int MAX_FIELDS = 64;

    struct ReadResult {
        int rows = 0;               // data rows held after the read
        bool limitReached = false;  // lines were left unread at the row limit
        qint64 skippedLines = 0;    // lines with 2 fields or fewer, more than MAX_FIELDS, or another field count
        qint64 wideLines = 0;       // of them: lines of more than MAX_FIELDS fields
    };

    explicit CoordRowModel(QObject *parent = nullptr);

    // Appends the data rows of a UTF-8 text (a leading byte order mark is
    // ignored). Comment lines (white space, then "#") are skipped; with the
    // decimal comma every "," becomes "." first; the line is split by the
    // separator, empty parts dropped (automatic gives no fields). A line of
    // more than 2 and at most MAX_FIELDS fields becomes a row unless its
    // field count differs from the first row's. Reading stops before the next line once maxRows rows
    // are held and the device has more to give.
    ReadResult readText(QIODevice &device, int separator, int decimal, int maxRows);

    // Appends rows as they stand (drawing points); an empty row or one whose
    // field count differs from the first row's is left out. The rows held.
    int appendRows(const QList<QStringList> &rows);
    // Removes every row and edit.
    void clear();

    // Field count of the rows; 0 when empty.
    int fieldCount() const { return m_fields; }
    int dataRowCount() const { return m_rows; }
    // The text of field column of data row (0-based), edits included.
    QString field(int row, int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // Opens a tentative row at the end of the buffer.
    void beginLine();
    // Keeps or drops the tentative row; true when kept.
    bool endLine(ReadResult &result);
    // Reads the fields of one line into the tentative row.
    void splitInto(const char *begin, const char *end, int separator, int decimal);

    std::string m_text;                 // field texts, back to back
    std::vector<std::uint64_t> m_ends;  // end offset of every field, row-major
    int m_fields = 0;
    int m_rows = 0;
    std::size_t m_lineText = 0;         // buffer size when the tentative row began
    std::size_t m_lineEnds = 0;
    QHash<quint64, QString> m_edits;    // key row * 2^32 + column
    int m_loggedSkips = 0;
};
