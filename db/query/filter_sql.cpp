/*
 * Turns a bound filter tree into the text of an SQL condition and lists the fields the tree names.
 * The translation walks the nodes from m_root downwards and joins the texts of the two sides on
 * the way back up. As soon as one part has no SQL counterpart, an empty optional passes up through
 * the enclosing nodes, so the caller gets a whole condition or nothing. Both methods only read the
 * nodes.
 */
#include "db/query/filter_expression.h"

#include <cstdint>

namespace db {

namespace {

// Beyond this a whole number compared with a number field is no longer the same double.
constexpr std::int64_t kExactInDouble = std::int64_t(1) << 53;

} // namespace

std::optional<QString> FilterExpression::sqlCondition() const
{
    if (!m_bound)
        return std::nullopt;
    if (m_constant)
        return *m_constant ? QStringLiteral("1") : QStringLiteral("0");

    // A comparison with an empty field is false here and NULL in SQL. Without "not" over a
    // field that comes to the same: "and" and "or" over NULL and false give no row either way.
    const auto side = [this](int index) -> std::optional<QString> {
        const Node& n = m_nodes[static_cast<std::size_t>(index)];
        if (n.kind == NodeKind::IntegerConstant) {
            // The limit itself still passes: 9007199254740992 is written out, 9007199254740993
            // makes the whole translation yield nothing.
            if (n.integer > kExactInDouble || n.integer < -kExactInDouble)
                return std::nullopt;
            return QLatin1Char('(') + QString::number(n.integer) + QLatin1Char(')');
        }
        if (n.kind == NodeKind::Field && (n.fieldKind == ValueKind::Integer || n.fieldKind == ValueKind::Number)) {
            QString name = n.text;
            // A backtick inside a name is doubled so that it does not end the quoting: a`b becomes
            // `a``b`.
            name.replace(QLatin1Char('`'), QStringLiteral("``"));
            return QLatin1Char('`') + name + QLatin1Char('`');
        }
        return std::nullopt;
    };
    // A lambda cannot name itself, so it receives itself as the first argument for the recursion.
    const auto translate = [&](const auto& self, int index) -> std::optional<QString> {
        const Node& n = m_nodes[static_cast<std::size_t>(index)];
        switch (n.kind) {
        case NodeKind::Or:
        case NodeKind::And: {
            const std::optional<QString> left = self(self, n.left);
            // The right side is tried only when the left one succeeded, so testing `right` alone
            // covers both.
            const std::optional<QString> right = left ? self(self, n.right) : std::nullopt;
            if (!right)
                return std::nullopt;
            return QLatin1Char('(') + *left + (n.kind == NodeKind::Or ? QStringLiteral(" OR ") : QStringLiteral(" AND "))
                + *right + QLatin1Char(')');
        }
        case NodeKind::Compare: {
            if (n.mode != CompareMode::Numeric)
                return std::nullopt;
            const std::optional<QString> left = side(n.left);
            const std::optional<QString> right = left ? side(n.right) : std::nullopt;
            if (!right)
                return std::nullopt;
            // Indexed by the value of CompareOp, so both lists must keep the same order: LessEqual
            // is 4 and picks " <= ".
            static const char* const ops[] = {" = ", " <> ", " < ", " > ", " <= ", " >= "};
            return QLatin1Char('(') + *left + QLatin1StringView(ops[static_cast<int>(n.op)]) + *right
                + QLatin1Char(')');
        }
        case NodeKind::Not:
            // With an empty field, "not (a = 1)" is true here, while SQL's NOT over NULL stays
            // NULL and drops the row.
            if (namesField(n.left))
                return std::nullopt;
            // No field lies below, so null rows are fine. Passing `index` rather than n.left makes
            // the result include the negation.
            return evaluate(index, nullptr, 0) ? QStringLiteral("1") : QStringLiteral("0");
        case NodeKind::Field:
        case NodeKind::IntegerConstant:
        case NodeKind::TextConstant:
            break;
        }
        return std::nullopt;
    };
    return translate(translate, m_root);
}

QStringList FilterExpression::fieldNames() const
{
    // The first spelling wins: "Qty > 1 and QTY < 5" gives just "Qty".
    QStringList names;
    for (const Node& node : m_nodes)
        if (node.kind == NodeKind::Field && !names.contains(node.text, Qt::CaseInsensitive))
            names << node.text;
    return names;
}

} // namespace db
