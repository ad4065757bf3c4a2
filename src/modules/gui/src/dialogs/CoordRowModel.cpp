#include "dialogs/CoordRowModel.h"

#include <QCoreApplication>
#include <QDebug>
#include <QIODevice>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// The white space of the splitting patterns ("\s"): ASCII only, so that the
// bytes of UTF-8 text can be split without decoding.
inline bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Skip log lines written per read; the rest are only counted.
constexpr int kLoggedSkips = 20;

constexpr qint64 kChunk = 1 << 20;

} // namespace

CoordRowModel::CoordRowModel(QObject *parent) : QAbstractTableModel(parent) {}

void CoordRowModel::clear()
{
    beginResetModel();
    std::string().swap(m_text);
    std::vector<std::uint64_t>().swap(m_ends);
    m_fields = 0;
    m_rows = 0;
    m_edits.clear();
    endResetModel();
}

void CoordRowModel::beginLine()
{
    m_lineText = m_text.size();
    m_lineEnds = m_ends.size();
}

bool CoordRowModel::endLine(ReadResult &result)
{
    const std::size_t count = m_ends.size() - m_lineEnds;
    bool keep = count > 2;
    if (count > static_cast<std::size_t>(MAX_FIELDS)) {
        keep = false;
        ++result.wideLines;
    }
    if (keep && m_fields != 0 && count != static_cast<std::size_t>(m_fields)) {
        keep = false;
        if (m_loggedSkips < kLoggedSkips) {
            qWarning() << "Wrong formating in file";
        }
    }
    if (!keep) {
        m_text.resize(m_lineText);
        m_ends.resize(m_lineEnds);
        ++result.skippedLines;
        if (m_loggedSkips < kLoggedSkips) {
            qDebug() << "*** Skip line";
            ++m_loggedSkips;
        }
        return false;
    }
    if (m_fields == 0) {
        m_fields = static_cast<int>(std::min<std::size_t>(count, INT_MAX));
    }
    ++m_rows;
    return true;
}

void CoordRowModel::splitInto(const char *begin, const char *end, int separator, int decimal)
{
    if (separator != SEP_COMMA && separator != SEP_WHITESPACE && separator != SEP_SEMICOLON) {
        return;
    }
    const bool decimalComma = decimal == DEC_COMMA;
    const char delimiter = separator == SEP_COMMA ? ',' : ';';
    std::size_t start = m_text.size();
    const auto flush = [&] {
        if (m_text.size() > start) {
            m_ends.push_back(m_text.size());
            start = m_text.size();
        }
    };
    for (const char *p = begin; p < end; ++p) {
        char c = *p;
        if (decimalComma && c == ',') {
            c = '.';
        }
        if (isBlank(c)) {
            // Comma and semicolon lines lose all white space; whitespace
            // lines split at it.
            if (separator == SEP_WHITESPACE) {
                flush();
            }
            continue;
        }
        if (separator != SEP_WHITESPACE && c == delimiter) {
            flush();
            continue;
        }
        m_text.push_back(c);
    }
    flush();
}

CoordRowModel::ReadResult CoordRowModel::readText(QIODevice &device, int separator, int decimal, int maxRows)
{
    beginResetModel();
    ReadResult result;
    m_loggedSkips = 0;
    // One row stays for the role choosers.
    maxRows = std::max(0, std::min(maxRows, INT_MAX - 1));

    std::string buffer;
    std::vector<char> chunk(static_cast<std::size_t>(kChunk));
    bool firstChunk = true;
    bool stop = false;

    // One line without its line end; false once reading stops.
    const auto takeLine = [&](const char *begin, const char *end) {
        if (m_rows >= maxRows) {
            result.limitReached = true;
            stop = true;
            return;
        }
        const char *p = begin;
        while (p < end && isBlank(*p)) {
            ++p;
        }
        if (p < end && *p == '#') {
            return;
        }
        beginLine();
        splitInto(begin, end, separator, decimal);
        endLine(result);
    };

    while (!stop) {
        const qint64 got = device.read(chunk.data(), kChunk);
        if (got <= 0) {
            break;
        }
        const char *data = chunk.data();
        qint64 size = got;
        if (firstChunk) {
            firstChunk = false;
            if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
                data += 3;
                size -= 3;
            }
        }
        const char *end = data + size;
        const char *lineStart = data;
        while (!stop) {
            const char *newline = static_cast<const char *>(std::memchr(lineStart, '\n', end - lineStart));
            if (!newline) {
                break;
            }
            if (!buffer.empty()) {
                buffer.append(lineStart, newline);
                takeLine(buffer.data(), buffer.data() + buffer.size());
                buffer.clear();
            } else {
                takeLine(lineStart, newline);
            }
            lineStart = newline + 1;
        }
        if (!stop) {
            buffer.append(lineStart, end);
        }
    }
    if (!stop && !buffer.empty()) {
        takeLine(buffer.data(), buffer.data() + buffer.size());
    }
    if (result.skippedLines > m_loggedSkips) {
        qDebug().noquote() << "CoordRowModel: skipped" << result.skippedLines << "lines in all";
    }
    result.rows = m_rows;
    endResetModel();
    return result;
}

int CoordRowModel::appendRows(const QList<QStringList> &rows)
{
    beginResetModel();
    for (const QStringList &fields : rows) {
        if (fields.isEmpty() || (m_fields != 0 && fields.size() != m_fields) || m_rows >= INT_MAX - 1) {
            qDebug() << "*** Skip line";
            continue;
        }
        for (const QString &f : fields) {
            const QByteArray bytes = f.toUtf8();
            m_text.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            m_ends.push_back(m_text.size());
        }
        if (m_fields == 0) {
            m_fields = fields.size();
        }
        ++m_rows;
    }
    endResetModel();
    return m_rows;
}

QString CoordRowModel::field(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0 || column >= m_fields) {
        return QString();
    }
    if (!m_edits.isEmpty()) {
        const auto edited = m_edits.constFind((static_cast<quint64>(row) << 32) | static_cast<quint32>(column));
        if (edited != m_edits.constEnd()) {
            return edited.value();
        }
    }
    const std::size_t index = static_cast<std::size_t>(row) * static_cast<std::size_t>(m_fields) + column;
    const std::uint64_t begin = index == 0 ? 0 : m_ends[index - 1];
    const std::uint64_t end = m_ends[index];
    return QString::fromUtf8(m_text.data() + begin, static_cast<int>(end - begin));
}

int CoordRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || m_fields == 0 ? 0 : m_rows + 1;
}

int CoordRowModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_fields;
}

QVariant CoordRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() == 0 || (role != Qt::DisplayRole && role != Qt::EditRole)) {
        return QVariant();
    }
    return field(index.row() - 1, index.column());
}

bool CoordRowModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() == 0 || role != Qt::EditRole) {
        return false;
    }
    m_edits.insert((static_cast<quint64>(index.row() - 1) << 32) | static_cast<quint32>(index.column()),
                   value.toString());
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags CoordRowModel::flags(const QModelIndex &index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    if (index.row() == 0) {
        return Qt::ItemIsEnabled;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant CoordRowModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical && role == Qt::DisplayRole) {
        return section == 0 ? QCoreApplication::translate("CoordFileImportDialog", "Row") : QString::number(section);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}
