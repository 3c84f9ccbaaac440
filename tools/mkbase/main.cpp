// mkbase FOLDER: makes the ten tables of an empty rulmo database in FOLDER.

#include "system/error.h"
#include "tools/mkbase/empty_base.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2 || args[1].startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr,
            "Использование: mkbase ПАПКА\n"
            "Создаёт в папке десять таблиц пустой базы rulmo; существующие файлы не трогает.\n");
        return 2;
    }
    try {
        rulmo::base::makeEmptyBase(args[1]);
    } catch (const rulmo::Error& e) {
        std::fprintf(stderr, "mkbase: %s\n", e.what());
        return 1;
    }
    std::printf("Пустая база создана в %s\n", QDir::toNativeSeparators(args[1]).toLocal8Bit().constData());
    return 0;
}
