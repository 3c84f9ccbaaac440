// A table file and its memo file as another program or a crash may leave them: opened, and every
// record, field and memo read, through the record reads and the raw reads of the loaders.
// Refusing the file or a field with the program's own error is fine; anything else is a finding.

#include "dbase/dbf_table.h"
#include "system/error.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <vector>

namespace {

void readEverything(const dbase::Table& table)
{
    const int fieldCount = int(table.fields().size());
    std::vector<char> raw(std::max<std::size_t>(table.header().recordLength, 1));
    for (std::uint32_t record = 0; record < table.recordCount(); ++record) {
        (void)table.isDeleted(record);
        try {
            (void)table.record(record);
        } catch (const rulmo::Error&) {
        }
        table.readRaw(record, 1, raw.data());
        for (int field = 0; field < fieldCount; ++field) {
            try {
                (void)table.decode(field, raw.data());
                (void)table.decodeNumber(field, raw.data());
                (void)table.decodeInteger(field, raw.data());
            } catch (const rulmo::Error&) {
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzzing::TableFiles files = fuzzing::splitTableFiles(data, size);
    const QString folder = fuzzing::freshFolder(QStringLiteral("table"));
    fuzzing::writeFile(folder + QStringLiteral("/t.dbf"), files.table);
    if (!files.memo.isEmpty())
        fuzzing::writeFile(folder + QStringLiteral("/t.dbt"), files.memo);
    try {
        const auto table = dbase::Table::open(folder + QStringLiteral("/t.dbf"), dbase::OpenMode::Shared);
        readEverything(*table);
        // One field read alone takes its own path to the file.
        if (table->recordCount() > 0 && !table->fields().empty())
            (void)table->value(table->recordCount() - 1, int(table->fields().size()) - 1);
    } catch (const rulmo::Error&) {
    }
    return 0;
}
