// CSV for a Russian spreadsheet: byte order mark, ";" between fields, CR LF, quoting as RFC 4180.

#include "transfer/csv_writer.h"
#include "system/error.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(CsvWriter, QuotesWhatWouldSplitAField)
{
    // Pairs of a value and the field it must become. A separator, a quote, LF or a lone CR forces
    // quotes around the field, and inner quotes are doubled; an empty value stays empty without
    // quotes.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("АЗС"), QStringLiteral("АЗС")},
        {QStringLiteral("12,50"), QStringLiteral("12,50")}, // the decimal comma needs no quotes under ";"
        {QStringLiteral("a;b"), QStringLiteral("\"a;b\"")},
        {QStringLiteral("say \"hi\""), QStringLiteral("\"say \"\"hi\"\"\"")},
        {QStringLiteral("two\nlines"), QStringLiteral("\"two\nlines\"")},
        {QStringLiteral("cr\r"), QStringLiteral("\"cr\r\"")},
        {QString(), QString()},
    };
    for (const auto& [text, field] : cases)
        EXPECT_EQ(store::CsvField(text), field) << text.toStdString();
}

TEST(CsvWriter, BytesAndFile)
{
    // The last row has two empty values and must still be written, as ";" and CR LF.
    const std::vector<QStringList> rows {{QStringLiteral("Место"), QStringLiteral("Цена")},
        {QStringLiteral("Юг; центр"), QStringLiteral("50,29")}, {QString(), QString()}};
    // Compared with both the bytes in memory and the file, so the two outputs cannot differ.
    const QByteArray expected = QByteArrayLiteral("\xEF\xBB\xBF") + QStringLiteral("Место;Цена\r\n\"Юг; центр\";50,29\r\n;\r\n").toUtf8();
    EXPECT_EQ(store::CsvBytes(rows), expected);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("places.csv"));
    store::WriteCsvFile(path, rows);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), expected);
    // The parent folders do not exist and the writer is not expected to create them, so it must
    // throw.
    EXPECT_THROW(store::WriteCsvFile(dir.filePath(QStringLiteral("no/such/folder/x.csv")), rows), rulmo::FileError);
}

} // namespace
