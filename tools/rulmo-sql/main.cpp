// rulmo-sql FOLDER "statement": runs one statement over the dBase tables of a folder, as the
// program's data source runs it, and prints the rows as tab-separated UTF-8 lines after a
// header line of column names. Statements that change rows print how many they changed.

#include "db/connection/connection.h"
#include "system/command_line.h"
#include "system/error.h"

#include <QCoreApplication>
#include <QDate>
#include <QTextStream>

#include <cstdio>

namespace {

// A cell of a line: tabs, line breaks and backslashes written as \t, \n, \r and \\ so that
// every row stays one line; NULL is empty.
QString cell(const db::ResultSet& rs, int column)
{
    if (rs.isNull(column))
        return {};
    QString text;
    switch (rs.columnKind(column)) {
    case db::ValueKind::Date: {
        const QDate date = rs.date(column);
        text = date.isValid() ? date.toString(Qt::ISODate) : rs.text(column);
        break;
    }
    case db::ValueKind::Logical:
        text = rs.logical(column) ? QStringLiteral("True") : QStringLiteral("False");
        break;
    default:
        text = rs.text(column);
        break;
    }
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return text;
}

const char* const kHelp = "Использование: rulmo-sql ПАПКА \"ОПЕРАТОР\"\n"
                          "Выполняет один оператор SQL над таблицами .dbf папки (каждая названа по имени\n"
                          "файла) и печатает строки результата в UTF-8, столбцы через табуляцию, после\n"
                          "строки с именами столбцов. Для изменяющих операторов печатает число строк.\n"
                          "\n"
                          "  -h, --help     показать эту справку\n"
                          "  -V, --version  показать версию\n";

} // namespace

int main(int argc, char** argv)
{
    if (const auto option = rulmo::sys::standardOption(argc, argv); option != rulmo::sys::StandardOption::None)
        return rulmo::sys::answerStandardOption(option, "rulmo-sql", QString::fromUtf8(kHelp));
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);
    if (args.size() != 3)
        return rulmo::sys::usageError("rulmo-sql", QStringLiteral("нужны два параметра: папка и оператор"));
    try {
        db::Connection connection;
        connection.openFolder(args.at(1));
        db::ResultSet rs = connection.query(args.at(2));
        if (rs.columnCount() == 0) {
            err << rulmo::sys::russianCount(connection.lastChangeCount(), QStringLiteral("строка изменена"),
                QStringLiteral("строки изменены"), QStringLiteral("строк изменено"))
                << '\n';
            return 0;
        }
        QStringList header;
        for (int c = 0; c < rs.columnCount(); ++c)
            header << rs.columnName(c);
        out << header.join(QLatin1Char('\t')) << '\n';
        while (rs.next()) {
            QStringList line;
            for (int c = 0; c < rs.columnCount(); ++c)
                line << cell(rs, c);
            out << line.join(QLatin1Char('\t')) << '\n';
        }
        return 0;
    } catch (const rulmo::Error& e) {
        out.flush();
        err << "rulmo-sql: " << e.message() << '\n';
        return 1;
    }
}
