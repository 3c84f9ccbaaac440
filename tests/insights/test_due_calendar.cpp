// The calendar of due dates: TEXT escaping and line folding of iCalendar, and a whole file read
// back with python3-icalendar: every event's fields, names with commas, semicolons and a long
// Russian text folded on whole characters.

#include "insights/due_calendar.h"
#include "insights/icalendar.h"
#include "system/error.h"
#include "tests/support/test_main.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using insights::MaintenanceRow;

// What python3-icalendar reads from the file (read_calendar.py), as JSON.
QJsonObject readBack(const QString& path)
{
    // The system's interpreter carries the Debian package; another python3 on the path may not.
    const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                 : QStringLiteral("python3");
    QProcess process;
    // The arguments go as a list, with no shell between, so a path with blanks or quotes reaches
    // the script whole.
    process.start(python, {QStringLiteral(READ_CALENDAR_SCRIPT), path});
    // waitForFinished returns false when the process never started as well as after 30 seconds.
    // EXPECT, unlike ASSERT, can stand in a function that returns a value, so the reading goes on
    // after a failure.
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // Output that is not JSON gives an empty object here, so a broken reading shows up in the
    // caller as missing fields and no events.
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

// Every physical line: CRLF at its end, at most 75 octets, whole UTF-8 characters.
void expectWellFolded(const QByteArray& bytes)
{
    // ASSERT leaves only this helper; the calling test runs on. The check also guarantees that the
    // split below ends in an empty piece, the one that removeLast drops.
    ASSERT_TRUE(bytes.endsWith("\r\n"));
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast(); // after the last line's end
    for (const QByteArray& raw : std::as_const(lines)) {
        ASSERT_TRUE(raw.endsWith('\r')) << "a bare line feed before: " << raw.toStdString();
        const QByteArray line = raw.chopped(1);
        EXPECT_LE(line.size(), 75) << line.toStdString();
        EXPECT_FALSE(line.contains('\r'));
        // A new decoder for each line: one kept across lines would hold the first octets of a cut
        // character and join them to what follows.
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder(line);
        EXPECT_FALSE(decoder.hasError()) << "a character cut: " << line.toHex().toStdString();
        // Catches a character cut at the line's end: the decoder keeps an incomplete tail for a
        // next call instead of reporting an error, so the text converted back comes out shorter
        // than the line.
        EXPECT_EQ(text.toUtf8(), line);
    }
}

// Comma, semicolon and backslash each gain a backslash, while quotes and colons stay as they are.
// CRLF counts as one line end and a lone CR as another, so "две\r\nстроки\r" holds two escapes,
// not three.
TEST(ICalendarText, EscapesText)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Масло"), QStringLiteral("Масло")},
        {QStringLiteral("a,b;c\\d"), QStringLiteral("a\\,b\\;c\\\\d")},
        {QStringLiteral("две\nстроки"), QStringLiteral("две\\nстроки")},
        {QStringLiteral("две\r\nстроки\r"), QStringLiteral("две\\nстроки\\n")},
        {QStringLiteral("\"кавычки\" и :двоеточие"), QStringLiteral("\"кавычки\" и :двоеточие")},
    };
    for (const auto& [text, escaped] : cases)
        EXPECT_EQ(insights::EscapeText(text), escaped) << text.toStdString();
}

TEST(ICalendarText, FoldsAtSeventyFiveOctetsOnWholeCharacters)
{
    const QString cyrillic = QStringLiteral("Ж").repeated(100); // two octets each
    const QString mixed = QStringLiteral("SUMMARY:") + QStringLiteral("а€😀b").repeated(20); // 2, 3, 4 and 1 octets
    struct Case
    {
        QString line;
        // 0 leaves the count unchecked; the 75-octet limit and the unfolding are still tested for
        // that line.
        int physicalLines;
    };
    // A continuation line spends one of its 75 octets on the leading blank, so it carries 74 of
    // text: 149 octets fill exactly two lines and the 150th opens a third.
    const Case cases[] = {
        {QString(75, u'x'), 1},
        {QString(76, u'x'), 2},
        {QString(75 + 74, u'x'), 2},
        {QString(75 + 74 + 1, u'x'), 3},
        {QStringLiteral("x") + cyrillic, 3}, // 201 octets: 75 + 74 (a character left over) + 54
        {mixed, 0},
    };
    for (const Case& c : cases) {
        const QByteArray folded = insights::FoldedLine(c.line);
        SCOPED_TRACE(folded.toStdString());
        expectWellFolded(folded);
        if (c.physicalLines > 0) {
            EXPECT_EQ(folded.count("\r\n"), c.physicalLines);
        }
        // Unfolding (a line break and one blank removed) gives the line back.
        QByteArray unfolded = folded.chopped(2);
        // Only the one blank that folding put in goes with the line break; a blank of the text
        // itself that follows it stays.
        unfolded.replace("\r\n ", "");
        EXPECT_EQ(QString::fromUtf8(unfolded), c.line);
    }
}

MaintenanceRow row(std::int64_t job, const QString& name, std::int64_t vehicle, const QString& vehicleName)
{
    MaintenanceRow r;
    r.jobId = job;
    r.job = name;
    r.vehicleId = vehicle;
    r.vehicle = vehicleName;
    // Fields not set here keep their defaults. nextDate is one of them, so a row taken straight
    // from this helper yields no event.
    r.lastDone = QDate(2020, 3, 1);
    return r;
}

TEST(DueCalendar, EveryFieldReadsBack)
{
    const QDate today(2021, 1, 1);
    const QString longJob = QStringLiteral("Замена ремня газораспределительного механизма вместе с роликами, "
                                           "помпой и охлаждающей жидкостью; проверка натяжения после обкатки");
    std::vector<MaintenanceRow> rows;
    // Due by distance: its forecast, 7 days ahead; a comma and a semicolon in the names.
    MaintenanceRow oil = row(10, QStringLiteral("Масло, фильтр; свечи"), 1, QStringLiteral("Лада \"Гранта\", 1.6"));
    oil.kind = QStringLiteral("Двигатель");
    oil.intervalKm = 5000;
    oil.intervalYears = 1;
    // Has no line in the expected description, unlike the intervals and the kilometres left.
    oil.readingThen = 10000;
    oil.kmLeft = 300;
    oil.dueDate = QDate(2021, 3, 1);
    oil.forecast = QDate(2021, 1, 8);
    // The event follows nextDate: it stands on 8 January, though the due date by time is 1 March.
    oil.nextDate = oil.forecast;
    oil.state = insights::DueState::Soon;
    rows.push_back(oil);
    // Passed long ago: the event stands on today.
    MaintenanceRow belt = row(11, longJob, 2, QStringLiteral("Нива\\4x4"));
    // Half a year from the last work on 1 March 2020 gives the due date of 1 September. No kind
    // and no distance are set, and the expected description has no lines for them.
    belt.intervalYears = 0.5;
    belt.dueDate = QDate(2020, 9, 1);
    belt.nextDate = belt.dueDate;
    belt.state = insights::DueState::Overdue;
    rows.push_back(belt);
    // No next date: no event.
    rows.push_back(row(12, QStringLiteral("Мойка"), 1, QStringLiteral("Лада")));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("due.ics"));
    // A fixed UTC moment, so that the stamp of each event can be compared to the second.
    const QDateTime stamp(QDate(2021, 1, 1), QTime(9, 30, 15), QTimeZone::utc());
    insights::WriteDueCalendar(path, rows, today, stamp);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    expectWellFolded(bytes);
    EXPECT_GT(bytes.count("\r\n "), 2); // the long texts were folded

    const QJsonObject calendar = readBack(path);
    EXPECT_EQ(calendar[u"version"].toString(), QStringLiteral("2.0"));
    EXPECT_FALSE(calendar[u"prodid"].toString().isEmpty());
    const QJsonArray events = calendar[u"events"].toArray();
    // Has to stop the test on a mismatch: the loop below takes its bound from the events read and
    // would run past the end of expected if there were more than two.
    ASSERT_EQ(events.size(), 2);
    struct Expected
    {
        QString uid;
        QString start;
        QString end;
        QString summary;
        QString description;
    };
    // In the order of the rows. The uid is made of the job's and the vehicle's ids, and the end is
    // the day after the start because iCalendar's end date is exclusive.
    const Expected expected[] = {
        {QStringLiteral("work-10-trans-1@rulmo"), QStringLiteral("2021-01-08"), QStringLiteral("2021-01-09"),
            QStringLiteral("Масло, фильтр; свечи — Лада \"Гранта\", 1.6"),
            QStringLiteral("Транспорт: Лада \"Гранта\", 1.6\nВид работы: Двигатель\nИнтервал (км): 5000\n"
                           "Интервал (лет): 1,00\nВыполнена: 01.03.2020\nОсталось (км): 300\nСрок: 01.03.2021\n"
                           "Прогноз: 08.01.2021\nСостояние: скоро")},
        {QStringLiteral("work-11-trans-2@rulmo"), QStringLiteral("2021-01-01"), QStringLiteral("2021-01-02"),
            longJob + QStringLiteral(" — Нива\\4x4"),
            QStringLiteral("Транспорт: Нива\\4x4\nИнтервал (лет): 0,50\nВыполнена: 01.03.2020\nСрок: 01.09.2020\n"
                           "Состояние: просрочено")},
    };
    for (qsizetype i = 0; i < events.size(); ++i) {
        const QJsonObject event = events[i].toObject();
        const Expected& e = expected[i];
        SCOPED_TRACE(e.uid.toStdString());
        EXPECT_EQ(event[u"uid"].toString(), e.uid);
        EXPECT_EQ(event[u"start"].toString(), e.start);
        EXPECT_TRUE(event[u"start_is_date"].toBool()); // all day
        EXPECT_EQ(event[u"end"].toString(), e.end);
        EXPECT_EQ(event[u"summary"].toString(), e.summary);
        // Compared as std::string so that googletest prints a failure as readable text, not as the
        // bytes of a QString.
        EXPECT_EQ(event[u"description"].toString().toStdString(), e.description.toStdString());
        EXPECT_EQ(event[u"stamp"].toString(), QStringLiteral("2021-01-01T09:30:15+00:00"));
        const QJsonArray alarms = event[u"alarms"].toArray();
        ASSERT_EQ(alarms.size(), 1);
        EXPECT_EQ(alarms[0].toObject()[u"action"].toString(), QStringLiteral("DISPLAY"));
        // Counted from the event's start: the oil event of 8 January reminds on 1 January, which
        // is today in this test.
        EXPECT_EQ(alarms[0].toObject()[u"trigger_days"].toDouble(), -7.0);
        EXPECT_EQ(alarms[0].toObject()[u"description"].toString(), e.summary);
    }
}

// A calendar program recognises an event by its uid, so the uid must not change when the date or
// the distance left does, yet must differ between two vehicles with the same job.
TEST(DueCalendar, TheSameJobIsTheSameEventEveryTime)
{
    MaintenanceRow a = row(10, QStringLiteral("Масло"), 1, QStringLiteral("Лада"));
    a.nextDate = QDate(2021, 5, 1);
    MaintenanceRow b = a;
    b.nextDate = QDate(2021, 7, 1);
    b.kmLeft = 10;
    MaintenanceRow other = a;
    other.vehicleId = 2;
    const auto first = insights::DueEvents({a}, QDate(2021, 1, 1));
    const auto second = insights::DueEvents({b, other}, QDate(2021, 2, 1));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(first[0].uid, second[0].uid);
    EXPECT_NE(second[0].uid, second[1].uid);
    // The date is after the given today, so it is kept and not moved.
    EXPECT_EQ(second[0].day, QDate(2021, 7, 1));
}

TEST(DueCalendar, AFileThatCannotBeWrittenNamesIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder "missing" is never created, so the file cannot be opened for writing.
    const QString path = dir.filePath(QStringLiteral("missing/due.ics"));
    try {
        // The list of rows is empty: the error has to come even when there is no event to write.
        insights::WriteDueCalendar(path, {}, QDate(2021, 1, 1), QDateTime::currentDateTimeUtc());
        FAIL() << "no error";
    } catch (const rulmo::FileError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("due.ics"))) << error.message().toStdString();
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The expected descriptions use Russian forms, such as the decimal comma in "1,00" and "0,50".
    return testsupport::runTests<QCoreApplication>(argc, argv, testsupport::Locale::Russian);
}
