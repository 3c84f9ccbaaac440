// The writes held until a commit: every kind of value reads back as it was given, of the same
// type, across the holder's chunks, and going back to a mark drops exactly the later writes.

#include "db/vtab/pending_writes.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <cmath>
#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;
using db::dbf::PendingWrite;
using db::dbf::PendingWrites;

namespace {

using Kind = PendingWrite::Kind;

// What the statements hand over (the field values of value_text) and a few that they do not.
std::vector<std::optional<QVariant>> valuesOfEveryKind()
{
    return {
        std::nullopt,
        QVariant(),
        QVariant::fromValue<qlonglong>(0),
        QVariant::fromValue<qlonglong>(-1),
        QVariant::fromValue<qlonglong>(9999999999LL),
        QVariant::fromValue<qlonglong>(std::numeric_limits<qlonglong>::min()),
        QVariant::fromValue<qlonglong>(std::numeric_limits<qlonglong>::max()),
        QVariant(40.5),
        QVariant(-0.0),
        QVariant(1650.75),
        QVariant(1e300),
        QVariant(QDate(2008, 3, 15)),
        QVariant(QDate(1, 1, 1)),
        QVariant(QDate()),
        QVariant(QDateTime(QDate(2020, 5, 1), QTime(13, 45, 10), QTimeZone(3 * 3600))),
        QVariant(true),
        QVariant(false),
        QVariant(u"Лукойл у дома"_s),
        QVariant(QString()),
        QVariant(u""_s),
        QVariant(QString(70000, u'ж')), // so that writes lie across the holder's chunks
        QVariant(42), // an int, not a qlonglong: kept an int
        QVariant(QByteArray("\x00\x1A", 2)),
    };
}

// Same value, same type; doubles bit for bit (-0.0 stays -0.0).
void expectSame(const std::optional<QVariant>& got, const std::optional<QVariant>& want, std::size_t index)
{
    ASSERT_EQ(got.has_value(), want.has_value()) << "value " << index;
    if (!want)
        return;
    EXPECT_EQ(got->metaType(), want->metaType()) << "value " << index;
    EXPECT_EQ(got->isNull(), want->isNull()) << "value " << index;
    if (want->metaType().id() == QMetaType::Double) {
        const double a = got->toDouble();
        const double b = want->toDouble();
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "value " << index;
    } else if (want->metaType().id() == QMetaType::QString) {
        EXPECT_EQ(got->toString(), want->toString()) << "value " << index;
        EXPECT_EQ(got->toString().isNull(), want->toString().isNull()) << "value " << index;
    } else {
        EXPECT_EQ(*got, *want) << "value " << index;
    }
}

PendingWrite insertOf(qlonglong id)
{
    return {Kind::Insert, 0, {QVariant::fromValue(id), std::nullopt, QVariant(u"строка %1"_s.arg(id))}};
}

std::vector<qlonglong> idsOf(const PendingWrites& writes)
{
    std::vector<qlonglong> ids;
    PendingWrites::Reader reader(writes);
    PendingWrite w;
    while (reader.next(w))
        ids.push_back(w.kind == Kind::Insert ? w.values.at(0)->toLongLong() : -qlonglong(w.record));
    return ids;
}

TEST(PendingWrites, EveryKindOfWriteAndValueReadsBackAsGiven)
{
    const std::vector<std::optional<QVariant>> values = valuesOfEveryKind();
    const std::vector<PendingWrite> given {
        {Kind::Insert, 0, values},
        {Kind::Update, 7, values},
        {Kind::Delete, 4000000000u, {}},
        {Kind::Update, 0, {std::nullopt, std::nullopt}},
        {Kind::Insert, 0, {}},
    };
    PendingWrites writes;
    // Repeated until the bytes fill several chunks, so that writes lie across their borders.
    constexpr int kRounds = 40;
    for (int round = 0; round < kRounds; ++round)
        for (const PendingWrite& w : given)
            writes.add(w);
    EXPECT_EQ(writes.size(), given.size() * kRounds);
    EXPECT_EQ(writes.inserts(), 2u * kRounds);

    PendingWrites::Reader reader(writes);
    PendingWrite got;
    for (int round = 0; round < kRounds; ++round) {
        for (const PendingWrite& want : given) {
            ASSERT_TRUE(reader.next(got));
            EXPECT_EQ(got.kind, want.kind);
            EXPECT_EQ(got.record, want.kind == Kind::Insert ? 0u : want.record);
            ASSERT_EQ(got.values.size(), want.values.size());
            for (std::size_t i = 0; i < want.values.size(); ++i)
                expectSame(got.values[i], want.values[i], i);
        }
    }
    EXPECT_FALSE(reader.next(got));
}

TEST(PendingWrites, GoingBackToAMarkDropsTheLaterWritesOnly)
{
    struct Case
    {
        const char* name;
        int before; // writes before the mark
        int after; // writes dropped by going back
    };
    // 70,000 writes of about 25 bytes run over a chunk's end.
    const Case cases[] = {{"nothing held", 0, 3}, {"nothing after", 5, 0}, {"within a chunk", 10, 10},
        {"across chunks", 50000, 70000}, {"back to the start of many", 0, 70000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PendingWrites writes;
        std::vector<qlonglong> kept;
        for (int i = 0; i < c.before; ++i) {
            writes.add(i % 3 == 2 ? PendingWrite {Kind::Delete, std::uint32_t(i), {}} : insertOf(i));
            kept.push_back(i % 3 == 2 ? -qlonglong(i) : qlonglong(i));
        }
        const PendingWrites::Mark mark = writes.mark();
        const std::uint32_t insertsAtMark = writes.inserts();
        for (int i = 0; i < c.after; ++i)
            writes.add(insertOf(1000000 + i));
        writes.truncate(mark);
        EXPECT_EQ(writes.size(), std::size_t(c.before));
        EXPECT_EQ(writes.inserts(), insertsAtMark);
        // What comes after the mark again reads back after the kept writes.
        writes.add(insertOf(-1));
        kept.push_back(-1);
        EXPECT_EQ(idsOf(writes), kept);
        writes.clear();
        EXPECT_TRUE(writes.empty());
        EXPECT_EQ(writes.inserts(), 0u);
        EXPECT_TRUE(idsOf(writes).empty());
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
