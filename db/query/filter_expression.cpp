/*
 * Turns the text of a row filter into a tree of nodes, checks it against a list of columns and
 * evaluates it for single rows of a RowBuffer. parse() has the Parser split the text into tokens
 * and build the nodes by recursive descent; they lie in m_nodes and refer to their children by
 * index. bind() must come before evaluation, since it resolves field names to column numbers and
 * gives each comparison the mode that compare() switches on. A filter without fields is evaluated
 * once in bind() and its result kept in m_constant. Faults in the text or its types leave through
 * fail() as rulmo::Error.
 */
#include "db/query/filter_expression.h"

#include "db/query/row_buffer.h"
#include "system/error.h"

#include <QDate>
#include <QLocale>

#include <limits>

namespace db {

namespace {

// Parentheses deeper than this are refused rather than risking the stack.
constexpr int kMaxDepth = 200;

// End closes the token list, so the parser can look at the next token without testing for the end
// of the vector.
enum class Tok { End, LParen, RParen, Compare, Minus, Number, Text, Name, And, Or, Not };

struct Token
{
    Tok kind = Tok::End;
    // Zero-based, in QChar units of the filter text. With length it cuts the token out again for
    // messages, and length is also how far tokenize() moves on.
    int position = 0;
    int length = 0;
    int op = 0; // Compare: a FilterExpression::CompareOp
    // Holds no sign: a minus is its own token and parseOperand() applies it, so "- 5" reads the
    // same as "-5".
    std::int64_t number = 0;
    QString text; // Text: the value with doubled quotes made single; Name: the name as written
};

bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool isNamePart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// The two fixed forms are tried first, so "01.02.2008" is 1 February under any locale. Only text
// that fits neither depends on the default locale. An invalid date is returned when nothing fits,
// and the caller must test for it.
QDate dateOfText(const QString& text)
{
    QDate date = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
    if (!date.isValid())
        date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid())
        date = QLocale().toDate(text, QLocale::ShortFormat);
    return date;
}

// Builds the decimal number yyyymmdd, so 1 January 2008 gives 2008 * 10000 + 1 * 100 + 1 =
// 20080101.
std::int64_t dateKey(std::int64_t julianDay)
{
    int year = 0;
    int month = 0;
    int day = 0;
    QDate::fromJulianDay(julianDay).getDate(&year, &month, &day);
    return std::int64_t {year} * 10000 + month * 100 + day;
}

template <typename T> int threeWay(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

// One method for each binding strength, loosest first: or, and, not, comparison, operand. Thus
// "not a = 1 or b = 2 and c = 3" groups as (not (a = 1)) or ((b = 2) and (c = 3)). It writes into
// the expression it refers to, which must outlive it.
class FilterExpression::Parser
{
public:
    explicit Parser(FilterExpression& expression)
        : m_e(expression)
        , m_text(expression.m_text)
    {
    }

    void run()
    {
        tokenize();
        if (m_tokens.front().kind == Tok::End)
            return; // an empty text: every row passes
        m_e.m_root = parseOr(0);
        // parseOr() stops at the first token it cannot use, so leftovers must be refused here; in
        // "a = 1 b" the error points at b.
        if (peek().kind != Tok::End)
            unexpected();
    }

private:
    const Token& peek() const { return m_tokens[m_next]; }
    // The reference stays valid because m_tokens no longer grows once tokenize() has returned.
    // Callers take a token only after seeing that it is not End, which keeps m_next inside the
    // vector.
    const Token& take() { return m_tokens[m_next++]; }

    [[noreturn]] void unexpected() const
    {
        const Token& t = peek();
        if (t.kind == Tok::End)
            m_e.fail(QStringLiteral("unexpected end of the text"), -1);
        m_e.fail(QStringLiteral("unexpected \"%1\"").arg(m_text.mid(t.position, t.length)), t.position);
    }

    [[noreturn]] void expected(const QString& what) const
    {
        const Token& t = peek();
        if (t.kind == Tok::End)
            m_e.fail(QStringLiteral("%1 expected").arg(what), -1);
        m_e.fail(QStringLiteral("%1 expected, not \"%2\"").arg(what, m_text.mid(t.position, t.length)), t.position);
    }

    // Returns an index because m_nodes may move its elements while it grows. Children are added
    // before their parent, so a parent's index is higher than those of its children.
    int add(Node node)
    {
        m_e.m_nodes.push_back(std::move(node));
        return static_cast<int>(m_e.m_nodes.size()) - 1;
    }

    int binary(NodeKind kind, int left, int right, int position)
    {
        Node node;
        node.kind = kind;
        node.left = left;
        node.right = right;
        node.position = position;
        return add(std::move(node));
    }

    // Chains group to the left, "a or b or c" becoming (a or b) or c. The loop keeps depth
    // unchanged, so a long chain does not count as nesting.
    int parseOr(int depth)
    {
        int left = parseAnd(depth);
        while (peek().kind == Tok::Or) {
            const int position = take().position;
            left = binary(NodeKind::Or, left, parseAnd(depth), position);
        }
        return left;
    }

    int parseAnd(int depth)
    {
        int left = parseNot(depth);
        while (peek().kind == Tok::And) {
            const int position = take().position;
            left = binary(NodeKind::And, left, parseNot(depth), position);
        }
        return left;
    }

    int parseNot(int depth)
    {
        if (peek().kind == Tok::Not) {
            // Each "not" recurses like an opening parenthesis and uses up the same limit. Depth
            // starts at 0, so 200 levels of both together pass and the next one is refused.
            if (depth >= kMaxDepth)
                m_e.fail(QStringLiteral("too many nested conditions"), peek().position);
            const int position = take().position;
            return binary(NodeKind::Not, parseNot(depth + 1), -1, position);
        }
        return parseComparison(depth);
    }

    // Takes at most one operator: in "a = b = c" the second "=" is left over and the caller
    // reports it. A lone operand is returned as it is, and bind() decides whether it can serve as
    // a condition.
    int parseComparison(int depth)
    {
        const int left = parseOperand(depth);
        if (peek().kind != Tok::Compare)
            return left;
        const Token& op = take();
        Node node;
        node.kind = NodeKind::Compare;
        node.op = static_cast<CompareOp>(op.op);
        node.position = op.position;
        node.left = left;
        node.right = parseOperand(depth);
        return add(std::move(node));
    }

    int parseOperand(int depth)
    {
        const Token& t = peek();
        Node node;
        node.position = t.position;
        switch (t.kind) {
        case Tok::LParen: {
            if (depth >= kMaxDepth)
                m_e.fail(QStringLiteral("too many nested parentheses"), t.position);
            take();
            // Parentheses get no node of their own; the index of the inner condition stands for
            // the whole group.
            const int inner = parseOr(depth + 1);
            if (peek().kind != Tok::RParen)
                expected(QStringLiteral("\")\""));
            take();
            return inner;
        }
        case Tok::Name:
            node.kind = NodeKind::Field;
            node.text = take().text;
            return add(std::move(node));
        case Tok::Number:
            node.kind = NodeKind::IntegerConstant;
            node.integer = take().number;
            return add(std::move(node));
        case Tok::Minus: {
            take();
            // Only a number may follow the minus, so negating a field or a parenthesis is an
            // error.
            if (peek().kind != Tok::Number)
                expected(QStringLiteral("a number after \"-\""));
            node.kind = NodeKind::IntegerConstant;
            // Cannot overflow, as readNumber() yields values from 0 to the largest int64. The
            // smallest int64 therefore cannot be written in a filter.
            node.integer = -take().number;
            return add(std::move(node));
        }
        case Tok::Text:
            node.kind = NodeKind::TextConstant;
            node.text = take().text;
            return add(std::move(node));
        // End lands here too, so "a =" is reported as a missing operand at the end of the text.
        default:
            expected(QStringLiteral("a field, a number, a quoted text or \"(\""));
        }
    }

    // Works through the whole text before parsing starts, so a bad character near the end is
    // reported ahead of a grammar error near the beginning. The list gets an End token even for
    // blank text, which run() relies on when it reads the front token.
    void tokenize()
    {
        const int n = static_cast<int>(m_text.size());
        int i = 0;
        while (true) {
            while (i < n && m_text[i].isSpace())
                ++i;
            Token t;
            t.position = i;
            if (i >= n) {
                m_tokens.push_back(t);
                return;
            }
            const QChar c = m_text[i];
            if (c == u'(' || c == u')') {
                t.kind = c == u'(' ? Tok::LParen : Tok::RParen;
                t.length = 1;
            } else if (c == u'-') {
                t.kind = Tok::Minus;
                t.length = 1;
            } else if (c == u'=' || c == u'<' || c == u'>') {
                readCompare(t);
            } else if (c.isDigit()) {
                readNumber(t);
            } else if (c == u'\'') {
                readText(t);
            } else if (isNameStart(c)) {
                readName(t);
            } else {
                m_e.fail(QStringLiteral("unexpected character \"%1\"").arg(c), i);
            }
            // Every branch above has set a length of at least 1 or thrown, so the loop moves
            // forward each time.
            i += t.length;
            m_tokens.push_back(std::move(t));
        }
    }

    // The token at t.position, starting with =, < or >.
    void readCompare(Token& t) const
    {
        const int i = t.position;
        const QChar c = m_text[i];
        // At the end of the text this is a null character, which matches no second half of an
        // operator.
        const QChar d = i + 1 < m_text.size() ? m_text[i + 1] : QChar();
        t.kind = Tok::Compare;
        t.length = 1;
        // "=" never joins with what follows: "=<" becomes two Compare tokens, and the parser then
        // refuses the second.
        if (c == u'=') {
            t.op = static_cast<int>(CompareOp::Equal);
        } else if (c == u'<' && d == u'>') {
            t.op = static_cast<int>(CompareOp::NotEqual);
            t.length = 2;
        } else if (d == u'=') {
            t.op = static_cast<int>(c == u'<' ? CompareOp::LessEqual : CompareOp::GreaterEqual);
            t.length = 2;
        } else {
            t.op = static_cast<int>(c == u'<' ? CompareOp::Less : CompareOp::Greater);
        }
    }

    // The number ends at the first non-digit, so "20080101and" reads as a number and "and".
    void readNumber(Token& t) const
    {
        const int n = static_cast<int>(m_text.size());
        const int i = t.position;
        t.kind = Tok::Number;
        int j = i;
        std::int64_t value = 0;
        while (j < n && m_text[j].isDigit()) {
            const int digit = m_text[j].digitValue();
            // Tests before multiplying, because signed overflow is undefined. With value
            // 922337203685477580 a digit 7 still fits and gives the maximum, while a digit 8
            // lowers the bound to 922337203685477579 and fails.
            if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10)
                m_e.fail(QStringLiteral("the number is too large"), i);
            value = value * 10 + digit;
            ++j;
        }
        t.number = value;
        t.length = j - i;
    }

    // A quoted text, '' standing for one quote.
    void readText(Token& t) const
    {
        const int n = static_cast<int>(m_text.size());
        const int i = t.position;
        t.kind = Tok::Text;
        int j = i + 1;
        while (true) {
            if (j >= n)
                m_e.fail(QStringLiteral("the quoted text is not closed"), i);
            if (m_text[j] == u'\'') {
                // A doubled quote must be tested before a closing one. For 'a''b' the value is a'b
                // and the length 6; for '' directly followed by the end the value is empty and the
                // length 2.
                if (j + 1 < n && m_text[j + 1] == u'\'') {
                    t.text += u'\'';
                    j += 2;
                    continue;
                }
                ++j;
                break;
            }
            t.text += m_text[j];
            ++j;
        }
        t.length = j - i;
    }

    // A field's name, or one of the words and, or, not.
    void readName(Token& t) const
    {
        const int n = static_cast<int>(m_text.size());
        const int i = t.position;
        int j = i + 1;
        while (j < n && isNamePart(m_text[j]))
            ++j;
        t.length = j - i;
        t.text = m_text.mid(i, t.length);
        // The whole word is compared, so "AND" is an operator but "android" a name. A field called
        // and, or or not cannot be named in a filter.
        if (t.text.compare(u"and", Qt::CaseInsensitive) == 0)
            t.kind = Tok::And;
        else if (t.text.compare(u"or", Qt::CaseInsensitive) == 0)
            t.kind = Tok::Or;
        else if (t.text.compare(u"not", Qt::CaseInsensitive) == 0)
            t.kind = Tok::Not;
        else
            t.kind = Tok::Name;
    }

    FilterExpression& m_e;
    const QString& m_text;
    std::vector<Token> m_tokens;
    std::size_t m_next = 0;
};

// Checks the grammar only. A text such as "5 = 'x'" passes here and is refused by bind().
FilterExpression FilterExpression::parse(const QString& text)
{
    FilterExpression e;
    e.m_text = text;
    Parser(e).run();
    return e;
}

void FilterExpression::fail(const QString& what, int position) const
{
    // A negative position means the text ended too early. Others are zero-based and shown counting
    // from 1.
    if (position < 0)
        throw rulmo::Error(QStringLiteral("Filter \"%1\": %2 at the end.").arg(m_text, what));
    throw rulmo::Error(QStringLiteral("Filter \"%1\": %2 at position %3.").arg(m_text, what).arg(position + 1));
}

// May be called again for other columns, since each run sets the column numbers, modes and date
// constants anew.
void FilterExpression::bind(const std::vector<FilterColumn>& columns)
{
    // Cleared first and set last, so that an error thrown on the way leaves the expression marked
    // as unbound.
    m_bound = false;
    m_constant.reset();
    if (m_root < 0) {
        m_constant = true;
    } else {
        requireCondition(m_root, bindNode(m_root, columns));
        // Without a field no row is ever read, which is why evaluate() can be given a null buffer
        // here. "1 = 2" becomes the constant false.
        if (!namesField(m_root))
            m_constant = evaluate(m_root, nullptr, 0);
    }
    m_bound = true;
}

// A negative index stands for a missing child, such as the right side of "not", and ends the walk.
bool FilterExpression::namesField(int index) const
{
    if (index < 0)
        return false;
    const Node& node = m_nodes[static_cast<std::size_t>(index)];
    return node.kind == NodeKind::Field || namesField(node.left) || namesField(node.right);
}

// A logical field counts as a condition by itself; other fields and bare constants need a
// comparison around them.
void FilterExpression::requireCondition(int index, Type type) const
{
    if (type == Type::Condition || type == Type::Logical)
        return;
    fail(QStringLiteral("a condition is expected"), m_nodes[static_cast<std::size_t>(index)].position);
}

// Goes through the tree bottom up and returns the type of each node, so the parent can judge its
// children. It also writes into the nodes what evaluation needs later.
FilterExpression::Type FilterExpression::bindNode(int index, const std::vector<FilterColumn>& columns)
{
    Node& node = m_nodes[static_cast<std::size_t>(index)];
    switch (node.kind) {
    case NodeKind::Or:
    case NodeKind::And:
        requireCondition(node.left, bindNode(node.left, columns));
        requireCondition(node.right, bindNode(node.right, columns));
        return Type::Condition;
    case NodeKind::Not:
        requireCondition(node.left, bindNode(node.left, columns));
        return Type::Condition;
    case NodeKind::IntegerConstant:
        return Type::IntegerConstant;
    case NodeKind::TextConstant:
        return Type::TextConstant;
    case NodeKind::Field:
        return bindField(node, columns);
    case NodeKind::Compare:
        break;
    }
    return bindCompare(node, columns);
}

FilterExpression::Type FilterExpression::bindField(Node& node, const std::vector<FilterColumn>& columns) const
{
    node.column = -1;
    // Names match without regard to case, and the first match wins if two columns share a name.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name.compare(node.text, Qt::CaseInsensitive) == 0) {
            node.column = static_cast<int>(i);
            node.fieldKind = columns[i].kind;
            break;
        }
    }
    if (node.column < 0)
        fail(QStringLiteral("unknown field \"%1\"").arg(node.text), node.position);
    switch (node.fieldKind) {
    case ValueKind::Integer:
        return Type::Integer;
    case ValueKind::Number:
        return Type::Number;
    case ValueKind::Date:
        return Type::Date;
    case ValueKind::Text:
        return Type::Text;
    case ValueKind::Logical:
        return Type::Logical;
    }
    return Type::Text;
}

// Picks the mode from the types of both sides, so that compare() need not work it out for each
// row. Only constants are converted to suit a date: a date field against an integer or text field
// is refused.
FilterExpression::Type FilterExpression::bindCompare(Node& node, const std::vector<FilterColumn>& columns)
{
    // References into m_nodes stay valid: binding adds no nodes.
    const Type left = bindNode(node.left, columns);
    const Type right = bindNode(node.right, columns);
    const auto side = [this](int i) -> Node& { return m_nodes[static_cast<std::size_t>(i)]; };
    // Logical fields count as numbers, 1 for true and 0 for false, so "flag = 1" is allowed.
    const auto numeric = [](Type t) {
        return t == Type::Integer || t == Type::Number || t == Type::Logical || t == Type::IntegerConstant;
    };
    const auto textual = [](Type t) { return t == Type::Text || t == Type::TextConstant; };
    const auto describe = [&](int i, Type t) {
        const Node& n = side(i);
        switch (t) {
        case Type::Condition:
            return QStringLiteral("a condition");
        case Type::IntegerConstant:
            return QStringLiteral("the number %1").arg(n.integer);
        case Type::TextConstant:
            return QStringLiteral("the text '%1'").arg(n.text);
        default:
            return QStringLiteral("%1 field \"%2\"").arg(valueKindName(n.fieldKind), n.text);
        }
    };

    if (numeric(left) && numeric(right)) {
        node.mode = CompareMode::Numeric;
    } else if (textual(left) && textual(right)) {
        node.mode = CompareMode::Text;
    } else if (left == Type::Date && right == Type::Date) {
        node.mode = CompareMode::Date;
    } else if ((left == Type::Date && right == Type::IntegerConstant)
        || (left == Type::IntegerConstant && right == Type::Date)) {
        node.mode = CompareMode::DateKey; // a date against its key, yyyymmdd
    } else if ((left == Type::Date && right == Type::TextConstant)
        || (left == Type::TextConstant && right == Type::Date)) {
        // The text is parsed once here and its Julian day kept in integer, where compare() reads
        // it for both constants and rows in Date mode. The text itself stays, so a later bind()
        // can parse it again.
        Node& constant = side(left == Type::TextConstant ? node.left : node.right);
        const QDate date = dateOfText(constant.text);
        if (!date.isValid())
            fail(QStringLiteral("'%1' is not a date").arg(constant.text), constant.position);
        constant.integer = date.toJulianDay();
        node.mode = CompareMode::Date;
    } else {
        fail(QStringLiteral("cannot compare %1 with %2").arg(describe(node.left, left), describe(node.right, right)),
            node.position);
    }
    return Type::Condition;
}

// Needs a tree that bind() has accepted. The right side of "or" and "and" is evaluated only if the
// left has not settled the result.
bool FilterExpression::evaluate(int index, const RowBuffer* rows, int row) const
{
    const Node& node = m_nodes[static_cast<std::size_t>(index)];
    switch (node.kind) {
    case NodeKind::Or:
        return evaluate(node.left, rows, row) || evaluate(node.right, rows, row);
    case NodeKind::And:
        return evaluate(node.left, rows, row) && evaluate(node.right, rows, row);
    case NodeKind::Not:
        return !evaluate(node.left, rows, row);
    case NodeKind::Compare:
        return compare(node, rows, row);
    case NodeKind::Field: // a logical field standing alone
        // A null counts as false, so "not flag" passes a row whose flag is null.
        return !rows->isNull(row, node.column) && rows->logical(row, node.column);
    // bind() accepts no bare constant as a condition, so these are not reached in a bound tree.
    case NodeKind::IntegerConstant:
    case NodeKind::TextConstant:
        break;
    }
    return false;
}

bool FilterExpression::compare(const Node& node, const RowBuffer* rows, int row) const
{
    const Node& a = m_nodes[static_cast<std::size_t>(node.left)];
    const Node& b = m_nodes[static_cast<std::size_t>(node.right)];
    // A null on either side makes the comparison false whatever the operator, "<>" included. The
    // enclosing "not" still inverts that: "not (a = 1)" passes a row where a is null, while "a <>
    // 1" does not.
    if ((a.kind == NodeKind::Field && rows->isNull(row, a.column))
        || (b.kind == NodeKind::Field && rows->isNull(row, b.column)))
        return false;

    int order = 0;
    switch (node.mode) {
    case CompareMode::Numeric: {
        struct Numeric
        {
            bool whole;
            std::int64_t integer;
            double number;
        };
        const auto read = [&](const Node& n) -> Numeric {
            if (n.kind == NodeKind::IntegerConstant)
                return {true, n.integer, 0.0};
            switch (n.fieldKind) {
            case ValueKind::Integer:
                return {true, rows->integer(row, n.column), 0.0};
            case ValueKind::Logical:
                return {true, rows->logical(row, n.column) ? 1 : 0, 0.0};
            default:
                return {false, 0, rows->number(row, n.column)};
            }
        };
        const Numeric x = read(a);
        const Numeric y = read(b);
        // Two whole values are compared as integers, because a double cannot tell 9007199254740993
        // from 9007199254740992. Only when one side is a Number field are both compared as
        // doubles.
        if (x.whole && y.whole)
            order = threeWay(x.integer, y.integer);
        else
            order = threeWay(x.whole ? static_cast<double>(x.integer) : x.number,
                y.whole ? static_cast<double>(y.integer) : y.number);
        break;
    }
    case CompareMode::Text: {
        const auto read = [&](const Node& n) {
            return n.kind == NodeKind::Field ? rows->text(row, n.column) : QStringView(n.text);
        };
        // Compares case-sensitively by character code, not by the rules of a language, so 'abc'
        // and 'ABC' differ.
        const int c = read(a).compare(read(b));
        order = c < 0 ? -1 : (c > 0 ? 1 : 0);
        break;
    }
    case CompareMode::Date: {
        const auto read
            = [&](const Node& n) { return n.kind == NodeKind::Field ? rows->julianDay(row, n.column) : n.integer; };
        order = threeWay(read(a), read(b));
        break;
    }
    case CompareMode::DateKey: {
        // The field is turned into its key and the constant used as written. It need not be a real
        // date: 20080231 sorts after 29 February and before 1 March 2008.
        const auto read = [&](const Node& n) {
            return n.kind == NodeKind::Field ? dateKey(rows->julianDay(row, n.column)) : n.integer;
        };
        order = threeWay(read(a), read(b));
        break;
    }
    }

    // All modes leave their result in order as -1, 0 or 1, left side against right, so the
    // operators are handled once for all of them.
    switch (node.op) {
    case CompareOp::Equal:
        return order == 0;
    case CompareOp::NotEqual:
        return order != 0;
    case CompareOp::Less:
        return order < 0;
    case CompareOp::Greater:
        return order > 0;
    case CompareOp::LessEqual:
        return order <= 0;
    case CompareOp::GreaterEqual:
        return order >= 0;
    }
    return false;
}

} // namespace db
