/*
 * Prices the ways a statement can read the table, a full scan or an index sorted by a column A and
 * perhaps a second column B, and passes the cheapest on as text. chooseIndexPlan has a Planner
 * weigh candidates built from the constraints and the ORDER BY, then lists the winner's
 * constraints as arguments. The cursor matches those arguments to SQLite's values by position, so
 * their order is part of the plan. Plan::encode writes what Plan::decode reads back in
 * Cursor::filter; the two must change together.
 */
#include "db/vtab/dbf_index_planner.h"

#include <QList>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace db::dbf {

bool isRangeOp(ConstraintOp op)
{
    return op == ConstraintOp::Greater || op == ConstraintOp::GreaterOrEqual || op == ConstraintOp::Less
        || op == ConstraintOp::LessOrEqual;
}

// Six fields split by spaces come first, then one column:op:in:filter group per argument. A plan
// with a = 3, b = -1 and aEquals set begins "3 -1 1". The column mask is in hexadecimal, the other
// numbers in decimal.
QByteArray Plan::encode() const
{
    QByteArray s = QByteArray::number(a) + ' ' + QByteArray::number(b) + ' ' + QByteArray::number(int(aEquals)) + ' '
        + QByteArray::number(int(order)) + ' ' + QByteArray::number(int(descending)) + ' '
        + QByteArray::number(qulonglong(columns), 16);
    for (const Argument& arg : arguments)
        s += ' ' + QByteArray::number(arg.column) + ':' + QByteArray::number(int(arg.op)) + ':'
            + QByteArray::number(int(arg.in)) + ':' + QByteArray::number(int(arg.filter));
    return s;
}

// Text with fewer than six fields, null or empty included, gives a default Plan. Groups keep their
// order, since argument i describes argv[i] in the cursor.
Plan Plan::decode(const char* text)
{
    Plan p;
    const QList<QByteArray> parts = QByteArray(text).split(' ');
    if (parts.size() < 6)
        return p;
    p.a = parts[0].toInt();
    p.b = parts[1].toInt();
    p.aEquals = parts[2].toInt() != 0;
    p.order = OrderMode(parts[3].toInt());
    p.descending = parts[4].toInt() != 0;
    p.columns = parts[5].toULongLong(nullptr, 16);
    for (qsizetype i = 6; i < parts.size(); ++i) {
        const QList<QByteArray> f = parts[i].split(':');
        if (f.size() == 4)
            p.arguments.push_back({f[0].toInt(), ConstraintOp(f[1].toInt()), f[2].toInt() != 0, f[3].toInt() != 0});
    }
    return p;
}

namespace {

// One way to read the table with its estimated price; a plan.a below zero stands for the full
// scan.
struct Candidate
{
    Plan plan;
    double cost = 0;
    double rows = 0;
    // The rows already come in the order of the whole ORDER BY, so no sort is priced.
    bool orderConsumed = false;
    std::vector<int> constraintsA; // constraint numbers, in argument order
    std::vector<int> constraintsB;
    int equalsConstraint = -1;
    bool equalsIn = false;
};

// A constraint on an indexable column with an operator an index answers.
struct Usable
{
    // Position in the request's constraints, not in m_usable.
    int index;
    int column;
    ConstraintOp op;
    bool in;
};

// The cost model: reading a row costs 1, a lookup in an index log2(n), sorting r rows r·log2(r).
class Planner
{
public:
    explicit Planner(const PlanRequest& request)
        : m_request(request)
        , m_n(std::max(1.0, request.rows))
        , m_logN(std::log2(m_n + 1) + 1)
    {
        // Both must run before choose(), which reads what they collect. The starting best is a
        // full scan plus its sort, which an index has to beat.
        collectUsable();
        readOrder();
        m_best.cost = m_n + sortCost(m_n);
        m_best.rows = m_n;
    }

    // Moves the best candidate out, so a Planner serves one call.
    Candidate choose()
    {
        considerEquals();
        considerRanges();
        return std::move(m_best);
    }

private:
    bool indexable(int column) const
    {
        return column >= 0 && column < int(m_request.columns.size())
            && m_request.columns[std::size_t(column)].indexable;
    }

    void collectUsable()
    {
        for (int i = 0; i < int(m_request.constraints.size()); ++i) {
            const PlanConstraint& c = m_request.constraints[std::size_t(i)];
            if (!c.usable || !indexable(c.column))
                continue;
            if (c.op == ConstraintOp::Equal)
                m_usable.push_back({i, c.column, c.op, c.in});
            else if (c.op == ConstraintOp::Is) // planned as an = of one value
                m_usable.push_back({i, c.column, ConstraintOp::Equal, false});
            else if (isRangeOp(c.op))
                m_usable.push_back({i, c.column, c.op, false});
        }
    }

    // The ORDER BY as one or two indexable columns in one direction.
    void readOrder()
    {
        // An index is walked in one direction, so ORDER BY a, b DESC is refused, as are three
        // columns. After a refusal m_order1 may still be set: test m_orderUsable first.
        const std::vector<PlanOrder>& orderBy = m_request.orderBy;
        m_orderUsable = !orderBy.empty() && orderBy.size() <= 2;
        for (std::size_t k = 0; k < orderBy.size() && m_orderUsable; ++k) {
            const PlanOrder& o = orderBy[k];
            if (!indexable(o.column) || (k > 0 && o.descending != m_orderDesc)) {
                m_orderUsable = false;
                break;
            }
            m_orderDesc = o.descending;
            (k == 0 ? m_order1 : m_order2) = o.column;
        }
    }

    // Adding 2 keeps the logarithm above zero for few rows: 2 rows cost 2·log2(4) = 4.
    double sortCost(double rows) const { return m_request.orderBy.empty() ? 0.0 : rows * std::log2(rows + 2); }

    // Constraints that narrow B within a value of A: ranges, and = with one value (a range of one).
    static bool narrowsB(const Usable& u) { return isRangeOp(u.op) || (u.op == ConstraintOp::Equal && !u.in); }

    std::vector<int> rangesOn(int column, bool asB) const
    {
        std::vector<int> r;
        for (const Usable& u : m_usable)
            if (u.column == column && (asB ? narrowsB(u) : isRangeOp(u.op)))
                r.push_back(u.index);
        return r;
    }

    static double rangeFactor(const std::vector<int>& ranges)
    {
        // Rough guesses by the number of constraints, whatever their direction: of 1000 rows, one
        // range leaves 250, two or more leave 62.5.
        return ranges.empty() ? 1.0 : ranges.size() == 1 ? 0.25 : 1.0 / 16;
    }

    // On a tie the earlier candidate stays, so an index no cheaper than the scan is not used.
    void consider(Candidate c)
    {
        if (c.cost < m_best.cost)
            m_best = std::move(c);
    }

    // = or IN on A, with B ranged or ordered.
    void considerEquals()
    {
        std::set<int> equalsColumns;
        for (const Usable& u : m_usable) {
            // The insert fails for a column already seen, so each column is priced as A once.
            if (u.op != ConstraintOp::Equal || !equalsColumns.insert(u.column).second)
                continue;
            // Prefer a plain = over an IN on the same column.
            int eq = u.index;
            bool in = u.in;
            for (const Usable& v : m_usable)
                if (v.column == u.column && v.op == ConstraintOp::Equal && !v.in) {
                    eq = v.index;
                    in = false;
                    break;
                }
            // -1 means an index on A alone. It sorts first in the set, so a column B must make the
            // plan cheaper to be taken.
            std::set<int> bChoices = {-1};
            for (const Usable& v : m_usable)
                if (v.column != u.column && narrowsB(v))
                    bChoices.insert(v.column);
            if (m_orderUsable && m_order1 >= 0 && m_order1 != u.column)
                bChoices.insert(m_order1);
            for (const int b : bChoices)
                considerEquals(u.column, eq, in, b);
        }
    }

    void considerEquals(int a, int equalsConstraint, bool in, int b)
    {
        // An IN counts as two values, whatever its length. A key finds one row per value, another
        // column a tenth of the table: with 1000 rows, an IN on a non-key column with one range on
        // B gives 2·100·0.25 = 50 rows.
        const double values = in ? 2 : 1;
        const double perValue = m_request.columns[std::size_t(a)].key ? 1 : std::max(1.0, m_n / 10);
        Candidate c;
        c.plan.a = a;
        c.plan.b = b;
        c.plan.aEquals = true;
        c.equalsConstraint = equalsConstraint;
        c.equalsIn = in;
        if (b >= 0)
            c.constraintsB = rangesOn(b, true);
        c.rows = std::max(1.0, values * perValue * rangeFactor(c.constraintsB));
        if (m_orderUsable) {
            // Within one value of A the index is sorted by B; for several values the cursor merges
            // their stretches. An ORDER BY met in part is not consumed and pays for a full sort.
            if (m_order2 < 0 && b >= 0 && m_order1 == b) {
                c.plan.order = OrderMode::ByB;
                c.orderConsumed = true;
            } else if (m_order2 < 0 && m_order1 == a) {
                c.plan.order = OrderMode::ByA;
                c.orderConsumed = true;
            } else if (m_order1 == a && b >= 0 && m_order2 == b) {
                c.plan.order = OrderMode::ByA;
                c.orderConsumed = true;
            }
            c.plan.descending = c.orderConsumed && m_orderDesc;
        }
        // With 1000 rows and no ORDER BY, a plain = on a non-key column costs about 11 + 100,
        // against 1000 for the scan.
        c.cost = values * m_logN + c.rows + (c.orderConsumed ? 0 : sortCost(c.rows));
        consider(std::move(c));
    }

    // Ranges on A alone, or an ORDER BY on A alone.
    void considerRanges()
    {
        std::set<int> rangeColumns;
        for (const Usable& u : m_usable)
            if (isRangeOp(u.op))
                rangeColumns.insert(u.column);
        // An ORDER BY column enters even without a range: for 1000 rows, walking its index costs
        // about 1061, while scanning and sorting costs nearly 11000.
        if (m_orderUsable && m_order2 < 0)
            rangeColumns.insert(m_order1);
        for (const int a : rangeColumns) {
            Candidate c;
            c.plan.a = a;
            c.constraintsA = rangesOn(a, false);
            c.rows = std::max(1.0, m_n * rangeFactor(c.constraintsA));
            if (m_orderUsable && m_order2 < 0 && m_order1 == a) {
                c.plan.order = OrderMode::ByA;
                c.plan.descending = m_orderDesc;
                c.orderConsumed = true;
            }
            // An index read without a bound costs a little more than the scan it replaces.
            c.cost = m_logN + c.rows * (c.constraintsA.empty() ? 1.05 : 1.0) + (c.orderConsumed ? 0 : sortCost(c.rows));
            consider(std::move(c));
        }
    }

    // Held by reference: the request must outlive the Planner.
    const PlanRequest& m_request;
    // Declared before m_logN, whose initializer reads it; members are initialized in declaration
    // order.
    const double m_n;
    const double m_logN;
    std::vector<Usable> m_usable;
    bool m_orderUsable = false;
    bool m_orderDesc = false;
    int m_order1 = -1;
    int m_order2 = -1;
    Candidate m_best;
};

} // namespace

ChosenPlan chooseIndexPlan(const PlanRequest& request)
{
    Candidate best = Planner(request).choose();
    ChosenPlan chosen;
    chosen.cost = best.cost;
    chosen.rows = best.rows;
    // No index beat the scan: the cost and row estimate go back without arguments.
    if (best.plan.a < 0)
        return chosen;
    chosen.plan = std::move(best.plan);
    chosen.orderConsumed = best.orderConsumed;
    // Keeps the three lists in step, one entry per argument. The = on A must be added first,
    // because Cursor::readArguments takes a value of A from argument 0 alone.
    auto use = [&](int constraint, bool in, bool exact) {
        // The operator comes from the request, where IS is still IS, so the cursor can tell IS
        // NULL from = NULL.
        const PlanConstraint& c = request.constraints[std::size_t(constraint)];
        chosen.plan.arguments.push_back({c.column, c.op, in});
        chosen.argumentConstraints.push_back(constraint);
        chosen.argumentsExact.push_back(exact);
    };
    // The value of A's = (or IS, NULL included) picks its stretch of the index exactly; ranges
    // drop NULLs as SQL's comparisons do.
    if (best.equalsConstraint >= 0)
        use(best.equalsConstraint, best.equalsIn, true);
    for (const int c : best.constraintsA)
        use(c, false, true);
    // IS on B is inexact: for IS NULL the cursor leaves B's range open and returns rows with other
    // values too, which SQLite must test.
    for (const int c : best.constraintsB)
        use(c, false, request.constraints[std::size_t(c)].op != ConstraintOp::Is);
    // The rest on whole-number columns filter the rows the index gives: tested on the copy's
    // numbers, which costs far less than SQLite testing each row. An IN list stays SQLite's (as an
    // argument it would run the statement once per value).
    std::vector<bool> taken(request.constraints.size(), false);
    for (const int c : chosen.argumentConstraints)
        taken[std::size_t(c)] = true;
    for (std::size_t i = 0; i < request.constraints.size(); ++i) {
        const PlanConstraint& c = request.constraints[i];
        const bool wholeNumbers = c.column >= 0 && c.column < int(request.columns.size())
            && request.columns[std::size_t(c.column)].indexable;
        // Constraints on A or B that were not taken, such as a second = on A, do not become
        // filters.
        if (taken[i] || !c.usable || c.in || !wholeNumbers || c.column == chosen.plan.a || c.column == chosen.plan.b
            || c.op == ConstraintOp::Other)
            continue;
        // The last field marks a filter: readArguments skips it and makeRowFilter turns it into a
        // test on each row.
        chosen.plan.arguments.push_back({c.column, c.op, false, true});
        chosen.argumentConstraints.push_back(int(i));
        // Inexact, since makeRowFilter lets all rows pass for IS NULL.
        chosen.argumentsExact.push_back(false);
    }
    return chosen;
}

} // namespace db::dbf
