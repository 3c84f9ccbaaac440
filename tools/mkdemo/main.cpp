// mkdemo FOLDER [--end YYYY-MM-DD] [--settings PROGRAM_FOLDER]
// Makes a demonstration database in FOLDER: three years of two cars ending on the given day
// (today when not given). With --settings it also writes the program folder's "rulmo.ini", when
// there is none, with the period starting eleven months back, the first car and the oil change
// chosen, so that the report and the charts show a year of one car at the first start.

#include "app/settings.h"
#include "store/program_state.h"
#include "system/command_line.h"
#include "system/error.h"
#include "tools/mkdemo/demo_base.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

const char* const kHelp = "Использование: mkdemo ПАПКА [--end ГГГГ-ММ-ДД] [--settings ПАПКА_ПРОГРАММЫ]\n"
                          "Создаёт в папке демонстрационную базу rulmo: два автомобиля, три года записей,\n"
                          "до указанного дня (по умолчанию до сегодняшнего). С --settings записывает и\n"
                          "rulmo.ini папки программы, если его там нет.\n";

} // namespace

int main(int argc, char** argv)
{
    if (const auto option = rulmo::sys::standardOption(argc, argv); option != rulmo::sys::StandardOption::None)
        return rulmo::sys::answerStandardOption(option, "mkdemo", QString::fromUtf8(kHelp));
    QCoreApplication application(argc, argv);
    QStringList args = application.arguments().mid(1);
    QString folder;
    QString programFolder;
    QDate end = QDate::currentDate();
    bool usage = false;
    while (!args.isEmpty() && !usage) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--end") && !args.isEmpty()) {
            end = QDate::fromString(args.takeFirst(), Qt::ISODate);
            usage = !end.isValid();
        } else if (arg == QLatin1String("--settings") && !args.isEmpty()) {
            programFolder = args.takeFirst();
        } else if (!arg.startsWith(QLatin1Char('-')) && folder.isEmpty()) {
            folder = arg;
        } else {
            usage = true;
        }
    }
    if (usage || folder.isEmpty())
        return rulmo::sys::usageError("mkdemo", QStringLiteral("нужна папка (и верные значения параметров)"));
    try {
        const rulmo::demo::DemoSummary summary = rulmo::demo::makeDemoBase(folder, end);
        using rulmo::sys::russianCount;
        const QString made = QStringLiteral("Демонстрационная база создана в %1: %2, %3, %4 с %5 по %6\n")
                                 .arg(QDir::toNativeSeparators(folder),
                                     russianCount(summary.fillUps, QStringLiteral("заправка"),
                                         QStringLiteral("заправки"), QStringLiteral("заправок")),
                                     russianCount(summary.readings, QStringLiteral("показание пробега"),
                                         QStringLiteral("показания пробега"), QStringLiteral("показаний пробега")),
                                     russianCount(summary.purchases, QStringLiteral("покупка"),
                                         QStringLiteral("покупки"), QStringLiteral("покупок")),
                                     summary.firstDay.toString(Qt::ISODate), summary.lastDay.toString(Qt::ISODate));
        std::fputs(made.toUtf8().constData(), stdout);
        if (!programFolder.isEmpty()
            && !QFileInfo::exists(QDir(programFolder).filePath(QString::fromLatin1(app::kSettingsFileName)))) {
            store::ProgramState state;
            state.periodStart = QDateTime(QDate(end.year(), end.month(), 1).addMonths(-11), QTime(0, 0));
            state.selectedVehicle = rulmo::demo::kDemoVehicle;
            state.selectedJob = rulmo::demo::kDemoJob;
            app::SaveSettings(state, programFolder, QString::fromLatin1(app::kSettingsFileName));
        }
    } catch (const rulmo::Error& error) {
        std::fprintf(stderr, "mkdemo: %s\n", error.what());
        return 1;
    }
    return 0;
}
