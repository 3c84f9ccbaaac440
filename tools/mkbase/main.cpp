// mkbase FOLDER: makes the ten tables of an empty rulmo database in FOLDER.

#include "system/command_line.h"
#include "system/error.h"
#include "store/empty_base.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

// Answers a standard option before Qt starts, then takes exactly one argument and hands it to
// makeEmptyBase. A rulmo::Error becomes one line on stderr and exit code 1; success names the
// folder and returns 0.
int main(int argc, char** argv)
{
    if (const auto option = rulmo::sys::standardOption(argc, argv); option != rulmo::sys::StandardOption::None)
        return rulmo::sys::answerStandardOption(option, "mkbase",
            QStringLiteral("Использование: mkbase ПАПКА\n"
                           "Создаёт в папке десять таблиц пустой базы rulmo; существующие файлы не трогает.\n"));
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program name is args[0], so a size of 2 means one argument; a leading dash is taken for
    // an unknown option, not a folder.
    if (args.size() != 2 || args[1].startsWith(QLatin1Char('-')))
        return rulmo::sys::usageError("mkbase", QStringLiteral("нужна одна папка"));
    try {
        rulmo::base::makeEmptyBase(args[1]);
    } catch (const rulmo::Error& e) {
        std::fprintf(stderr, "mkbase: %s\n", e.what());
        return 1;
    }
    std::printf("Пустая база создана в %s\n", QDir::toNativeSeparators(args[1]).toLocal8Bit().constData());
    return 0;
}
