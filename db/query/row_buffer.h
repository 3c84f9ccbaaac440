#pragma once
// The rows a query has read, held column by column in compact typed storage: whole numbers as
// 32-bit values until one needs 64 bits, dates as day numbers, logical values and emptiness as
// bits, and every text once in a shared pool that the cells refer to by number.

#include "db/connection/connection.h"
#include "db/vtab/large_array.h"
#include "db/query/text_pool.h"

#include <QDate>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace db {

class RowBuffer
{
public:
    explicit RowBuffer(std::vector<ValueKind> kinds);
    ~RowBuffer();
    RowBuffer(const RowBuffer&) = delete;
    RowBuffer& operator=(const RowBuffer&) = delete;

    int columnCount() const { return static_cast<int>(m_columns.size()); }
    int rowCount() const { return m_rowCount; }
    ValueKind kind(int column) const { return m_columns[static_cast<std::size_t>(column)].kind; }

    // Loading at the end: one push per column, then endRow().
    void reserve(int rows);
    void pushNull(int column);
    void pushInteger(int column, std::int64_t value);
    void pushNumber(int column, double value);
    void pushDate(int column, const QDate& date); // an invalid date is empty
    void pushText(int column, QStringView text); // an empty text is empty (NULL)
    void pushTextUtf8(int column, std::string_view utf8); // the same, from UTF-8 bytes
    void pushLogical(int column, bool value);
    void endRow(); // every column must have had exactly one push
    // Steps through the rest of a result whose columns have this buffer's kinds, appending each
    // row, each value read as its column's kind (as ResultSet's typed reads give it).
    void load(ResultSet& result);
    // Once loading is done: gives back the room reserved for growth where it is more than an
    // eighth of what is used.
    void squeeze();

    // Reading; the typed getters are valid for a cell that is not empty.
    bool isNull(int row, int column) const
    {
        return m_columns[static_cast<std::size_t>(column)].nulls[static_cast<std::size_t>(row)];
    }
    std::int64_t integer(int row, int column) const;
    double number(int row, int column) const;
    std::int64_t julianDay(int row, int column) const;
    QStringView text(int row, int column) const;
    bool logical(int row, int column) const;
    // Integer gives qlonglong, Number double, Date QDate, Text QString, Logical bool; empty: null.
    QVariant value(int row, int column) const;
    std::vector<QVariant> rowValues(int row) const;

    // Editing. Values must already have the column's type (see toKind); a null QVariant empties.
    void setValue(int row, int column, const QVariant& value);
    void setRowValues(int row, const std::vector<QVariant>& values);
    void insertRow(int row); // an empty row before `row` (rowCount() appends)
    void removeRow(int row);

    // Bytes held by the cells and the text pool, without the capacity reserved for growth.
    std::size_t memoryUsage() const;

    // Converts a value to the type stored for a kind: qlonglong, double, QDate, QString or bool;
    // a null QVariant, an empty text or an invalid date give a null QVariant. Texts are read with
    // the regional settings first, then in the C locale. Returns false when it does not convert.
    static bool toKind(const QVariant& value, ValueKind kind, QVariant& result);

private:
    struct Column
    {
        ValueKind kind = ValueKind::Text;
        std::vector<bool, LargeAllocator<bool>> nulls;
        bool wide = false; // Integer: values kept in int64s (some value does not fit 32 bits)
        std::vector<std::int32_t, LargeAllocator<std::int32_t>> narrow; // Integer (not wide), Date (Julian day), Text (pool id)
        std::vector<std::int64_t, LargeAllocator<std::int64_t>> wideValues; // Integer (wide)
        std::vector<double, LargeAllocator<double>> numbers; // Number
        std::vector<bool, LargeAllocator<bool>> logicals; // Logical
    };

    void widen(Column& column);
    // load's helpers: every column sized to `size` cells; an empty cell; a column turned to 64
    // bits while sized ahead of its first `rows` rows.
    void sizeColumns(std::size_t size);
    static void setEmpty(Column& column, std::size_t row);
    static void widenSized(Column& column, std::size_t rows);
    void pushWide(Column& column, std::int64_t value); // pushInteger's rarer half, kept out of line
    Column& column(int index) { return m_columns[static_cast<std::size_t>(index)]; }
    const Column& column(int index) const { return m_columns[static_cast<std::size_t>(index)]; }

    std::vector<Column> m_columns;
    TextPool m_pool;
    int m_rowCount = 0;
};

} // namespace db
