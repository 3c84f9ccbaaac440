// mkdemo FOLDER [--end YYYY-MM-DD] [--settings PROGRAM_FOLDER]
// Makes a demonstration database in FOLDER: three years of two cars ending on the given day
// (today when not given). With --settings it also writes the program folder's "rulmo.ini", when
// there is none, with the period starting eleven months back, the first car and the oil change
// chosen, so that the report and the charts show a year of one car at the first start.

#include "app/settings.h"
#include "store/program_state.h"
#include "system/error.h"
#include "tools/mkdemo/demo_base.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv)
{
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
    if (usage || folder.isEmpty()) {
        std::fprintf(stderr,
            "Использование: mkdemo ПАПКА [--end ГГГГ-ММ-ДД] [--settings ПАПКА_ПРОГРАММЫ]\n"
            "Создаёт в папке демонстрационную базу rulmo: два автомобиля, три года записей.\n");
        return 2;
    }
    try {
        const rulmo::demo::DemoSummary summary = rulmo::demo::makeDemoBase(folder, end);
        std::printf("Демонстрационная база создана в %s: %d заправок, %d показаний пробега, %d покупок с %s по %s\n",
            QDir::toNativeSeparators(folder).toLocal8Bit().constData(), summary.fillUps, summary.readings,
            summary.purchases, summary.firstDay.toString(Qt::ISODate).toLocal8Bit().constData(),
            summary.lastDay.toString(Qt::ISODate).toLocal8Bit().constData());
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
