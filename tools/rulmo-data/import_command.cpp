/*
 * Turns an import command line into rows of a program's base. The arguments are parsed first, then
 * the CSV header settles which column feeds which field, and only after that is the base opened,
 * so a wrong --map ends the command before the program folder is touched. The import is planned in
 * full against a snapshot of the base, and the finished plan is then written. Failures travel as
 * exceptions out of one lambda, and RunReportingErrors turns them into messages and exit codes.
 */
#include "import_command.h"

#include "export_command.h"
#include "program_data.h"
#include "usage_error.h"

#include "store/data_module.h"
#include "system/error.h"
#include "transfer/csv_reader.h"
#include "transfer/import_plan.h"
#include "transfer/import_writer.h"

#include <QTextStream>

#include <chrono>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace data_cli {

namespace {

// A progress line on a terminal's stderr ("чтение файла: 42%"), rewritten in place a few times a
// second and cleared at the end; nothing when stderr is a file or a pipe.
class TerminalProgress
{
public:
    explicit TerminalProgress(QTextStream& err)
        : m_err(err)
        , m_shown(::isatty(STDERR_FILENO) == 1)
    {
    }
    ~TerminalProgress() { clear(); }
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    // The returned function keeps `this` and its own copy of the label, so it must not outlive the
    // progress object. Both phases of the import draw through the same object and share its
    // timing.
    transfer::ImportProgress step(const QString& what)
    {
        return [this, what](qint64 done, qint64 total) {
            const auto now = std::chrono::steady_clock::now();
            // At most one redraw per 200 ms. m_last starts at the clock's zero point, so the first
            // call normally draws at once.
            if (m_shown && now - m_last >= std::chrono::milliseconds(200)) {
                m_last = now;
                // An empty total counts as finished, which avoids a division by zero. The integer
                // division rounds down: 199 of 200 shows 99%, and 100 appears only at the end.
                const qint64 percent = total > 0 ? done * 100 / total : 100;
                m_err << u"\r%1: %2%"_s.arg(what).arg(percent) << u"\x1B[K"_s;
                m_err.flush();
                m_dirty = true;
            }
            return true;
        };
    }

    void clear()
    {
        // Does nothing unless a line was drawn, so the explicit call and the destructor can both
        // run. When an exception leaves the command, the destructor wipes the line before the
        // error message is printed.
        if (m_dirty) {
            m_err << u"\r\x1B[K"_s;
            m_err.flush();
            m_dirty = false;
        }
    }

private:
    QTextStream& m_err;
    bool m_shown;
    bool m_dirty = false;
    std::chrono::steady_clock::time_point m_last {};
};

// The kind is held twice, here for the mapping and in `settings` for the planner; parseImport sets
// both together. settings.mapping stays empty until the file's header has been read.
struct ImportOptions
{
    transfer::ImportKind kind = transfer::ImportKind::Fuel;
    QString file;
    QStringList maps; // "column=field"
    transfer::ImportSettings settings;
};

ImportOptions parseImport(const QStringList& arguments)
{
    ImportOptions options;
    QStringList positional;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // OptionValue moves `i` on to the value, and the loop's own step then passes it: for an
        // option at index 2 it returns argument 3, and the loop goes on at 4.
        auto value = [&] { return OptionValue(arguments, i); };
        if (argument == u"--map"_s) {
            // Repeated --map options add up, and empty pieces are dropped: "a=x,,b=y" gives two
            // pairs. The comma separates pairs, so a column name containing one cannot be given.
            options.maps << value().split(u',', Qt::SkipEmptyParts);
        } else if (argument == u"--date-format"_s) {
            options.settings.dateFormat = value();
        } else if (argument == u"--decimal"_s) {
            const QString decimal = value();
            // An empty value is refused here too, which the decimal[0] below relies on.
            if (decimal != u","_s && decimal != u"."_s)
                throw UsageError {u"--decimal: \"%1\" - не \",\" и не \".\""_s.arg(decimal)};
            options.settings.decimalSeparator = decimal[0];
        } else if (argument == u"--create-missing"_s) {
            options.settings.createMissing = true;
        } else if (argument.startsWith(u"--"_s)) {
            throw UsageError {u"неизвестный параметр %1"_s.arg(argument)};
        } else {
            positional << argument;
        }
    }
    // Options may stand before, between or after the two positional arguments, but the kind must
    // come before the file.
    if (positional.size() != 2)
        throw UsageError {u"import ждёт вид данных (fuel, run, pay) и файл"_s};
    const std::optional<transfer::ImportKind> kind = transfer::importKindFromName(positional[0]);
    if (!kind)
        throw UsageError {u"\"%1\" - не fuel, run или pay"_s.arg(positional[0])};
    options.kind = *kind;
    options.settings.kind = *kind;
    options.file = positional[1];
    return options;
}

// The default mapping with the command line's "column=field" on top: a field given to a column
// leaves the column it had by default; an empty field leaves the column out.
transfer::ColumnMapping mappingOf(const ImportOptions& options, const QStringList& header)
{
    transfer::ColumnMapping mapping = transfer::defaultMapping(options.kind, header);
    for (const QString& pair : options.maps) {
        // The first "=" divides the pair, so "a=b=c" means column "a" and field "b=c".
        const qsizetype equals = pair.indexOf(u'=');
        if (equals < 0)
            throw UsageError {u"--map: \"%1\" - не столбец=поле"_s.arg(pair)};
        const QString column = pair.left(equals).trimmed();
        const QString fieldText = pair.mid(equals + 1).trimmed();
        qsizetype index = -1;
        // The search stops at the first match, so of two columns whose folded names are equal only
        // the left one can be addressed.
        for (qsizetype c = 0; c < header.size() && index < 0; ++c)
            if (transfer::foldedName(header[c]) == transfer::foldedName(column))
                index = c;
        if (index < 0)
            throw UsageError {u"--map: в файле нет столбца \"%1\""_s.arg(rulmo::valueExcerpt(column))};
        QString field;
        if (!fieldText.isEmpty()) {
            const transfer::ImportField* found = transfer::findImportField(options.kind, fieldText);
            if (!found)
                throw UsageError {u"--map: \"%1\" - не поле вида %2"_s.arg(fieldText, transfer::importKindName(options.kind))};
            field = found->field;
            // Keeps each field on one column. If column 0 holds field F by default and column 2 is
            // given F, column 0 is cleared before column 2 is set. Pairs apply in order, so a
            // later pair wins over an earlier one.
            for (QString& other : mapping)
                if (other == field)
                    other.clear();
        }
        mapping[index] = field;
    }
    return mapping;
}

} // namespace

QString ImportUsageText()
{
    return u"       rulmo-data ПАПКА_ПРОГРАММЫ import fuel|run|pay ФАЙЛ [--map столбец=поле,...]\n"
           "                  [--date-format ФОРМАТ] [--decimal ,|.] [--create-missing]\n"_s;
}

int RunImportCommand(const QString& programFolder, const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    return RunReportingErrors(
        [&] {
            ImportOptions options = parseImport(arguments);
            transfer::CsvReader reader(options.file);
            options.settings.mapping = mappingOf(options, reader.header());

            store::DataModule data;
            OpenProgramDataToWrite(programFolder, data);

            TerminalProgress progress(err);
            // Planning works from the snapshot and has no connection of its own; an exception
            // thrown here ends the command before writeImport has started.
            const transfer::ImportPlan plan = transfer::planImport(reader, options.settings,
                transfer::readSnapshot(data.connODBC, options.kind), progress.step(u"чтение файла"_s));
            const transfer::ImportResult result
                = transfer::writeImport(plan, data.connODBC, data.dbfKeyTable, progress.step(u"запись строк"_s));
            // Must come before the result is printed: on a terminal both streams share the screen,
            // and the text would run into the progress line.
            progress.clear();
            out << transfer::describeResult(result) << "\n";
        },
        out, err);
}

} // namespace data_cli
