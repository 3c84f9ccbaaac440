// The export files of other trackers: whatever the bytes, the readers either yield records or
// refuse the file with the program's own error, and the plan of those records is worked out
// against an empty base without a fault. Anything else is a finding.

#include "system/error.h"
#include "tests/fuzz/fuzz_support.h"
#include "transfer/app_import_plan.h"
#include "transfer/app_reader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        std::vector<transfer::AppExport> exports {transfer::readAppExport(QStringLiteral("fuzz.csv"), bytes)};
        transfer::AppImportOptions options;
        (void)transfer::describeAppPlan(transfer::planAppImport(exports, options, {}));
        options.vehicle = QStringLiteral("Fuzz");
        (void)transfer::planAppImport(exports, options, {});
    } catch (const rulmo::Error&) {
        // A refusal with a message is what the readers do with a file they cannot take.
    }
    return 0;
}
