// The time of ownership text, counted one calendar day at a time.

#include "reports/date_span.h"

#include <gtest/gtest.h>

namespace {

struct SpanCase
{
    QDate start;
    QDate end;
    const char* expected;
};

class DateSpanText : public ::testing::TestWithParam<SpanCase>
{
};

TEST_P(DateSpanText, CountsYearsMonthsAndDays)
{
    const SpanCase& c = GetParam();
    EXPECT_EQ(reports::DateSpanText(c.start, c.end), QString::fromUtf8(c.expected))
        << c.start.toString(Qt::ISODate).toStdString() << " .. " << c.end.toString(Qt::ISODate).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, DateSpanText,
    ::testing::Values(SpanCase {QDate(2005, 3, 15), QDate(2007, 6, 20), "2 г 3 м 5 д (827 д)"},
        SpanCase {QDate(2005, 3, 15), QDate(2006, 3, 15), "1 г (365 д)"},
        SpanCase {QDate(2005, 3, 15), QDate(2006, 3, 1), "1 г 14 д (351 д)"},
        SpanCase {QDate(2005, 3, 15), QDate(2006, 2, 28), "11 м 13 д (350 д)"},
        SpanCase {QDate(2005, 1, 31), QDate(2005, 3, 31), "1 м (59 д)"},
        // No day of the span reaches the 31st after January: no month is counted.
        SpanCase {QDate(2005, 1, 31), QDate(2005, 3, 30), "58 д (58 д)"},
        SpanCase {QDate(2005, 12, 10), QDate(2006, 12, 9), "1 г 29 д (364 д)"},
        SpanCase {QDate(2005, 3, 15), QDate(2005, 3, 15), ""}));

TEST(DateSpanTextEdges, EndBeforeStartIsEmpty)
{
    EXPECT_EQ(reports::DateSpanText(QDate(2008, 5, 1), QDate(2008, 4, 30)), QString());
}

TEST(DateSpanTextEdges, OneDay)
{
    EXPECT_EQ(reports::DateSpanText(QDate(2008, 2, 28), QDate(2008, 2, 29)), QStringLiteral("1 д (1 д)"));
}

TEST(DateSpanTextEdges, LongSpanStaysCounted)
{
    // Decades of ownership: years keep counting and the total is the plain day difference.
    const QString text = reports::DateSpanText(QDate(2000, 1, 1), QDate(2030, 1, 1));
    EXPECT_EQ(text, QStringLiteral("30 г (10958 д)"));
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
