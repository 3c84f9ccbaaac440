#pragma once
// The condition language of query filters, read once per text and evaluated on buffered rows:
// parentheses, =, <>, <, >, <=, >=, and, or, not, whole numbers and quoted texts ('' stands for
// one quote), field names in any letter case. A comparison with an empty field is false.

#include "db/connection/connection.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace db {

class RowBuffer;

struct FilterColumn
{
    QString name;
    ValueKind kind = ValueKind::Text;
};

class FilterExpression
{
public:
    // Reads a text; throws rulmo::Error naming the text and the place where it stops making sense.
    // An empty text lets every row through.
    static FilterExpression parse(const QString& text);

    // Finds the named fields among the columns (letter case ignored) and checks that each
    // comparison compares like with like; throws rulmo::Error naming the text and the field.
    void bind(const std::vector<FilterColumn>& columns);
    bool isBound() const { return m_bound; }

    const QString& text() const { return m_text; }
    // The result when the text names no field ("0=0"), so no row needs to be looked at.
    std::optional<bool> constantResult() const { return m_constant; }

    bool matches(const RowBuffer& rows, int row) const
    {
        return m_constant ? *m_constant : evaluate(m_root, &rows, row);
    }

    // The bound text as an SQL condition over the same columns that holds for exactly the rows
    // matches() lets through, under SQL's rules for the values a statement gives (whole numbers
    // as integers, numbers as reals, an empty field as NULL); nothing when the text has a part
    // that SQL would read otherwise (texts, dates, logical fields, "not" over a field).
    std::optional<QString> sqlCondition() const;
    // The fields the text names, as written, each once (letter case ignored).
    QStringList fieldNames() const;

private:
    enum class NodeKind : std::uint8_t { Or, And, Not, Compare, Field, IntegerConstant, TextConstant };
    enum class CompareOp : std::uint8_t { Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual };
    // How a comparison reads its two sides, settled by bind().
    enum class CompareMode : std::uint8_t { Numeric, Text, Date, DateKey };
    enum class Type : std::uint8_t { Condition, Integer, Number, Logical, Date, Text, IntegerConstant, TextConstant };

    struct Node
    {
        NodeKind kind = NodeKind::Compare;
        CompareOp op = CompareOp::Equal;
        CompareMode mode = CompareMode::Numeric;
        ValueKind fieldKind = ValueKind::Text;
        int left = -1;
        int right = -1;
        int column = -1; // Field, after bind()
        int position = 0; // in the text, from 0, for messages
        std::int64_t integer = 0; // IntegerConstant; a TextConstant read as a date: its Julian day
        QString text; // TextConstant; Field: its name as written
    };

    class Parser;
    friend class Parser;

    Type bindNode(int node, const std::vector<FilterColumn>& columns);
    Type bindField(Node& node, const std::vector<FilterColumn>& columns) const;
    // Chooses how the two sides compare; fails for sides that cannot be compared.
    Type bindCompare(Node& node, const std::vector<FilterColumn>& columns);
    void requireCondition(int node, Type type) const;
    // `rows` is only read for a field, so a text without fields is evaluated without rows.
    bool evaluate(int node, const RowBuffer* rows, int row) const;
    bool compare(const Node& node, const RowBuffer* rows, int row) const;
    bool namesField(int node) const;
    [[noreturn]] void fail(const QString& what, int position) const;

    QString m_text;
    std::vector<Node> m_nodes;
    int m_root = -1;
    bool m_bound = false;
    std::optional<bool> m_constant;
};

} // namespace db
