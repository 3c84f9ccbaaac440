// The index planner of the dBase virtual tables on its own: which column pair it reads through an
// index for a statement's constraints and ORDER BY, which constraints it hands to the cursor, and
// when it scans instead.

#include "db/vtab/dbf_index_planner.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using db::dbf::ChosenPlan;
using db::dbf::ConstraintOp;
using db::dbf::OrderMode;
using db::dbf::Plan;
using db::dbf::PlanConstraint;
using db::dbf::PlanOrder;
using db::dbf::PlanRequest;

// The columns of a table of fill-ups: id (the key), car and odometer (whole numbers), a note.
constexpr int kId = 0, kCar = 1, kOdometer = 2, kNote = 3;
constexpr double kRows = 1000;

PlanRequest request(std::vector<PlanConstraint> constraints, std::vector<PlanOrder> orderBy = {})
{
    PlanRequest r;
    r.rows = kRows;
    r.columns = {{true, true}, {true, false}, {true, false}, {false, false}};
    r.constraints = std::move(constraints);
    r.orderBy = std::move(orderBy);
    return r;
}

PlanConstraint eq(int column, bool in = false)
{
    return {column, ConstraintOp::Equal, true, in};
}

struct Case
{
    std::string name;
    PlanRequest request;
    int a; // -1: scan every row
    int b;
    bool aEquals;
    OrderMode order;
    bool descending;
    bool orderConsumed;
    std::vector<int> argumentConstraints; // the index's, then the filters
    std::size_t filters = 0; // how many of them are filters
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class IndexPlanner : public testing::TestWithParam<Case>
{
};

TEST_P(IndexPlanner, ChoosesThePlan)
{
    const Case& c = GetParam();
    const ChosenPlan chosen = chooseIndexPlan(c.request);
    EXPECT_EQ(chosen.plan.a, c.a);
    EXPECT_EQ(chosen.plan.b, c.b);
    EXPECT_EQ(chosen.plan.aEquals, c.aEquals);
    EXPECT_EQ(chosen.plan.order, c.order);
    EXPECT_EQ(chosen.plan.descending, c.descending);
    EXPECT_EQ(chosen.orderConsumed, c.orderConsumed);
    EXPECT_EQ(chosen.argumentConstraints, c.argumentConstraints);
    // Each argument is the constraint it stands for, an IN list only where one may come whole.
    // A filter is never exact: SQLite tests its rows again.
    ASSERT_EQ(chosen.plan.arguments.size(), c.argumentConstraints.size());
    ASSERT_EQ(chosen.argumentsExact.size(), c.argumentConstraints.size());
    const std::size_t firstFilter = c.argumentConstraints.size() - c.filters;
    for (std::size_t k = 0; k < c.argumentConstraints.size(); ++k) {
        const PlanConstraint& pc = c.request.constraints[std::size_t(c.argumentConstraints[k])];
        EXPECT_EQ(chosen.plan.arguments[k].column, pc.column) << k;
        EXPECT_EQ(chosen.plan.arguments[k].op, pc.op) << k;
        EXPECT_EQ(chosen.plan.arguments[k].in, pc.in && k == 0) << k;
        EXPECT_EQ(chosen.plan.arguments[k].filter, k >= firstFilter) << k;
        if (k >= firstFilter) {
            EXPECT_FALSE(chosen.argumentsExact[k]) << k;
        }
    }
    if (c.a < 0)
        EXPECT_DOUBLE_EQ(chosen.rows, kRows);
    else
        EXPECT_LT(chosen.rows, kRows + 1);
}

const PlanConstraint kGreater {kOdometer, ConstraintOp::Greater, true, false};
const PlanConstraint kLessOrEqual {kOdometer, ConstraintOp::LessOrEqual, true, false};
constexpr OrderMode kNone = OrderMode::None;

INSTANTIATE_TEST_SUITE_P(Cases, IndexPlanner,
    testing::Values(
        // Equality on an indexed column, on the key, and an IN list handed over whole.
        Case {"EqualsOnColumn", request({eq(kCar)}), kCar, -1, true, kNone, false, false, {0}},
        Case {"EqualsOnKey", request({eq(kId)}), kId, -1, true, kNone, false, false, {0}},
        Case {"InList", request({eq(kCar, true)}), kCar, -1, true, kNone, false, false, {0}},
        Case {"PlainEqualsBeforeIn", request({eq(kCar, true), eq(kCar)}), kCar, -1, true, kNone, false, false, {1}},
        // Ranges: both bounds on one column go to the cursor.
        Case {"Range", request({kGreater, kLessOrEqual}), kOdometer, -1, false, kNone, false, false, {0, 1}},
        // The second column of a two-column index: narrowed by a range or an =, or alone.
        Case {"EqualsThenRange", request({eq(kCar), kGreater}), kCar, kOdometer, true, kNone, false, false, {0, 1}},
        Case {
            "EqualsThenEquals", request({eq(kCar), eq(kOdometer)}), kCar, kOdometer, true, kNone, false, false, {0, 1}},
        // IS is planned as an = of one value, never as an IN list.
        Case {"Is", request({{kCar, ConstraintOp::Is, true, false}}), kCar, -1, true, kNone, false, false, {0}},
        Case {"IsThenRange", request({kGreater, {kCar, ConstraintOp::Is, true, false}}), kCar, kOdometer, true, kNone,
            false, false, {1, 0}},
        Case {"EqualsThenIs", request({eq(kCar), {kOdometer, ConstraintOp::Is, true, false}}), kCar, kOdometer, true,
            kNone, false, false, {0, 1}},
        Case {"SecondColumnAlone", request({eq(kOdometer)}), kOdometer, -1, true, kNone, false, false, {0}},
        // The key beats any other column, whatever the order of the constraints.
        Case {"KeyFirst", request({eq(kCar), eq(kId)}), kId, -1, true, kNone, false, false, {1, 0}, 1},
        // Constraints the index does not answer filter its rows: <> and ranges or = on other
        // whole-number columns; never an IN list, a column that is not one, or the index's own.
        Case {"FiltersBesideTheIndex",
            request({{kOdometer, ConstraintOp::NotEqual, true, false}, eq(kCar), eq(kNote),
                {kId, ConstraintOp::Other, true, false}, {kCar, ConstraintOp::NotEqual, true, false},
                {kId, ConstraintOp::NotEqual, true, false}}),
            kCar, -1, true, kNone, false, false, {1, 0, 5}, 2},
        Case {"RangeFilterNotAnInList",
            request({eq(kCar), {kOdometer, ConstraintOp::Greater, true, false}, {kId, ConstraintOp::Less, true, false},
                eq(kOdometer, true)}),
            kCar, kId, true, kNone, false, false, {0, 2, 1}, 1},
        Case {"NotEqualAloneScans", request({{kCar, ConstraintOp::NotEqual, true, false}}), -1, -1, false, kNone, false,
            false, {}},
        // No usable constraint: every row is scanned.
        Case {"Nothing", request({}), -1, -1, false, kNone, false, false, {}},
        Case {"NotIndexable", request({eq(kNote)}), -1, -1, false, kNone, false, false, {}},
        // Constraints SQLite cannot give a value for, operators no index answers, the rowid.
        Case {"Unusable", request({{kCar, ConstraintOp::Equal, false, false}}), -1, -1, false, kNone, false, false, {}},
        Case {"OtherOperator", request({{kCar, ConstraintOp::Other, true, false}}), -1, -1, false, kNone, false, false,
            {}},
        Case {"Rowid", request({eq(-1)}), -1, -1, false, kNone, false, false, {}},
        Case {"UnusableBeside", request({{kOdometer, ConstraintOp::Greater, false, false}, eq(kCar)}), kCar, -1, true,
            kNone, false, false, {1}},
        // ORDER BY satisfied by the index.
        Case {
            "OrderByColumn", request({}, {{kOdometer, false}}), kOdometer, -1, false, OrderMode::ByA, false, true, {}},
        Case {"EqualsOrderBySecond", request({eq(kCar)}, {{kOdometer, true}}), kCar, kOdometer, true, OrderMode::ByB,
            true, true, {0}},
        Case {"RangeOrderBySame", request({kGreater}, {{kOdometer, true}}), kOdometer, -1, false, OrderMode::ByA, true,
            true, {0}},
        Case {"EqualsOrderByBoth", request({eq(kCar), kGreater}, {{kCar, false}, {kOdometer, false}}), kCar, kOdometer,
            true, OrderMode::ByA, false, true, {0, 1}},
        // ORDER BY the index cannot give: left to SQLite.
        Case {"OrderByNote", request({eq(kCar)}, {{kNote, false}}), kCar, -1, true, kNone, false, false, {0}},
        Case {"OrderByMixedDirections", request({eq(kCar), kGreater}, {{kCar, false}, {kOdometer, true}}), kCar,
            kOdometer, true, kNone, false, false, {0, 1}},
        Case {"OrderByThreeColumns", request({}, {{kCar, false}, {kOdometer, false}, {kId, false}}), -1, -1, false,
            kNone, false, false, {}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(IndexPlannerPlanText, RoundTrips)
{
    Plan plan;
    plan.a = kCar;
    plan.b = kOdometer;
    plan.aEquals = true;
    plan.order = OrderMode::ByB;
    plan.descending = true;
    plan.columns = 0x8000000000000006u;
    plan.arguments = {{kCar, ConstraintOp::Equal, true}, {kOdometer, ConstraintOp::LessOrEqual, false},
        {kId, ConstraintOp::NotEqual, false, true}};
    const Plan back = Plan::decode(plan.encode().constData());
    EXPECT_EQ(back.encode(), plan.encode());
    EXPECT_EQ(back.columns, plan.columns);
    ASSERT_EQ(back.arguments.size(), 3u);
    EXPECT_EQ(back.arguments[1].op, ConstraintOp::LessOrEqual);
    EXPECT_TRUE(back.arguments[0].in);
    EXPECT_FALSE(back.arguments[1].filter);
    EXPECT_EQ(back.arguments[2].op, ConstraintOp::NotEqual);
    EXPECT_TRUE(back.arguments[2].filter);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
