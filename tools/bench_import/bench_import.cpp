// bench_import [LINES...]: for each size (250000 and 1000000 unless given), a new program folder
// with an empty base, a generated CSV file of that many fill-ups over 40 vehicles and 200 places
// (names to be added), and `rulmo-data FOLDER import fuel FILE --create-missing` in a child
// process; prints the file's size, the child's wall time and its peak resident size (getrusage
// maxrss of that child alone), and the time and memory per line, so that sizes compare. Each size
// runs twice: "plan" with one bad date on the last line (the file read and planned whole, nothing
// written), then "import" of the good file (planned and written in one transaction).

#include "store/empty_base.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

void writeCsv(const QString& path, long lines, bool badLastLine)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        std::exit(3);
    file.write("\xEF\xBB\xBF"
               "Дата;Объем (л);Сумма (руб);Рейтинг;Место;Транспорт\r\n");
    const QDate start(1990, 1, 1);
    QByteArray line;
    for (long i = 0; i < lines; ++i) {
        const int centilitres = 1000 + int((i * 7919) % 5000);
        line = start.addDays(i / 40).toString(u"dd.MM.yyyy"_s).toLatin1();
        line += ';' + QByteArray::number(centilitres / 100) + ',' + QByteArray::number(centilitres % 100);
        line += ';' + QByteArray::number(centilitres * 52 / 100) + ",50";
        line += ';' + QByteArray::number(i % 6);
        line += ";АЗС " + QByteArray::number(i % 200);
        line += ";Машина " + QByteArray::number(i % 40) + "\r\n";
        file.write(line);
    }
    if (badLastLine)
        file.write("32.13.2000;1;1;1;АЗС 1;Машина 1\r\n");
}

struct Run
{
    int status = -1;
    double seconds = 0;
    double peakMiB = 0;
};

Run runImport(const QString& folder, const QString& csv, bool quiet)
{
    const QByteArray tool = RULMO_DATA_TOOL;
    const QByteArray folderArg = QFile::encodeName(folder);
    const QByteArray csvArg = QFile::encodeName(csv);
    std::fflush(stdout); // the child must not write the parent's buffer again
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        if (quiet)
            std::freopen("/dev/null", "w", stderr);
        execl(tool.constData(), tool.constData(), folderArg.constData(), "import", "fuel", csvArg.constData(),
            "--create-missing", "--decimal", ",", static_cast<char*>(nullptr));
        _exit(127);
    }
    Run run;
    struct rusage usage
    {
    };
    int status = 0;
    if (wait4(child, &status, 0, &usage) != child)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakMiB = double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atol(argv[i]));
    if (sizes.empty())
        sizes = {250000, 1000000};
    std::printf(
        "%-7s %10s %10s %9s %10s %12s %10s\n", "", "lines", "file MiB", "seconds", "peak MiB", "us/line", "bytes/line");
    for (const long lines : sizes)
        for (const bool planOnly : {true, false}) {
            QTemporaryDir dir;
            const QString folder = dir.filePath(u"rulmo"_s);
            QDir().mkpath(folder);
            QFile::copy(QStringLiteral(RULMO_SOURCE_DIR "/assets/rulmo.dsn"), folder + u"/rulmo.dsn"_s);
            rulmo::base::makeEmptyBase(folder + u"/base"_s);
            const QString csv = dir.filePath(u"fuel.csv"_s);
            writeCsv(csv, lines, planOnly);
            const Run run = runImport(folder, csv, planOnly);
            const bool expected = run.status == (planOnly ? 1 : 0);
            std::printf("%-7s %10ld %10.1f %9.2f %10.1f %12.2f %10.0f%s\n", planOnly ? "plan" : "import", lines,
                double(QFileInfo(csv).size()) / 1048576.0, run.seconds, run.peakMiB, run.seconds * 1e6 / double(lines),
                run.peakMiB * 1048576.0 / double(lines), expected ? "" : "  (unexpected exit status)");
            std::fflush(stdout);
        }
    return 0;
}
