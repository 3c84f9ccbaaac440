#pragma once
// How a dBase virtual table answers a statement: the cost model that picks one or two whole-number
// columns to read through a sorted index (or a scan of every row), and the plan text the cursor
// gets back. It knows nothing of SQLite: the module translates its index information to and from
// these structs, so the choice can be tested on its own.

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace db::dbf {

// Is: = that also matches NULL with NULL (SQL's IS), one value, never an IN list. NotEqual (<>)
// no index answers: the cursor only tests rows with it.
enum class ConstraintOp : int { Equal, Greater, GreaterOrEqual, Less, LessOrEqual, Is, Other, NotEqual };

bool isRangeOp(ConstraintOp op);

enum class OrderMode : int {
    None = 0, // record order
    ByA = 1, // segments in the order of A's values (A, or A then B)
    ByB = 2, // segments merged by B
};

// A value the cursor receives, in the order of its arguments.
struct Argument
{
    int column = 0;
    ConstraintOp op = ConstraintOp::Equal;
    bool in = false; // an IN list handed over whole
    // Not answered by the index: the cursor leaves out the rows that certainly fail it, and
    // SQLite tests the others.
    bool filter = false;
};

// What the cursor does: with `a` < 0 it scans every row, otherwise it reads the index over (a, b).
struct Plan
{
    int a = -1;
    int b = -1;
    bool aEquals = false; // A is constrained by = or IN
    OrderMode order = OrderMode::None;
    bool descending = false;
    std::uint64_t columns = 0; // bit i: field i is read
    std::vector<Argument> arguments;

    QByteArray encode() const;
    static Plan decode(const char* text);
};

// A column of the table: only whole-number columns have indexes, and a key column holds each value once.
struct PlanColumn
{
    bool indexable = false;
    bool key = false;
};

struct PlanConstraint
{
    int column = -1;
    ConstraintOp op = ConstraintOp::Other;
    bool usable = true;
    bool in = false; // an = whose values may come as one IN list
};

struct PlanOrder
{
    int column = -1;
    bool descending = false;
};

struct PlanRequest
{
    double rows = 1; // estimated rows of the table
    std::vector<PlanColumn> columns;
    std::vector<PlanConstraint> constraints;
    std::vector<PlanOrder> orderBy;
};

struct ChosenPlan
{
    Plan plan; // plan.columns is left to the caller
    double cost = 0;
    double rows = 0;
    bool orderConsumed = false;
    // The constraints handed to the cursor, parallel to plan.arguments: the index's, then the
    // filters (every other usable constraint on a whole-number column, but an IN list).
    std::vector<int> argumentConstraints;
    // Parallel to them: the cursor gives exactly the rows the constraint holds for, whatever its
    // value, so SQLite need not test each row again. Only an IS on B is wider: IS NULL leaves B
    // unbounded.
    std::vector<bool> argumentsExact;
};

// The cheapest way to answer the request; never fails.
ChosenPlan chooseIndexPlan(const PlanRequest& request);

} // namespace db::dbf
