/*
 * Recognises the standard options, writes their answers or a usage error as UTF-8, and chooses
 * Russian plural forms. standardOption only classifies; answerStandardOption and usageError print
 * and return a number for the caller, 0 or 2.
 */
#include "system/command_line.h"

#include <cstdio>
#include <cstring>

namespace rulmo::sys {

namespace {

void write(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

QString programVersion()
{
    return QStringLiteral(RULMO_VERSION);
}

StandardOption standardOption(int argc, char** argv)
{
    // argv[0] is the program, so exactly one argument is accepted here: "--help x" yields None.
    if (argc != 2)
        return StandardOption::None;
    const char* argument = argv[1];
    if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0)
        return StandardOption::Help;
    if (std::strcmp(argument, "--version") == 0 || std::strcmp(argument, "-V") == 0)
        return StandardOption::Version;
    return StandardOption::None;
}

int answerStandardOption(StandardOption option, const char* program, const QString& help)
{
    // Anything but Version gets the help text, so the caller must sort out None first.
    if (option == StandardOption::Version)
        write(stdout, QString::fromUtf8(program) + QLatin1Char(' ') + programVersion() + QLatin1Char('\n'));
    else
        write(stdout, help.endsWith(QLatin1Char('\n')) ? help : help + QLatin1Char('\n'));
    return 0;
}

int usageError(const char* program, const QString& message)
{
    const QString name = QString::fromUtf8(program);
    write(stderr,
        name + QStringLiteral(": ") + message + QLatin1Char('\n')
            + QStringLiteral("Подробнее: %1 --help\n").arg(name));
    return 2;
}

QString russianPlural(qint64 count, const QString& one, const QString& few, const QString& many)
{
    // The form ignores the sign: -3 takes few, like 3.
    const qint64 n = count < 0 ? -count : count;
    const qint64 lastTwo = n % 100;
    const qint64 last = n % 10;
    // 11 to 14 must be tested before the last digit: 111 ends in 1 but takes many. Otherwise 21
    // gives one, 22 few and 25 many.
    if (lastTwo >= 11 && lastTwo <= 14)
        return many;
    if (last == 1)
        return one;
    if (last >= 2 && last <= 4)
        return few;
    return many;
}

QString russianCount(qint64 count, const QString& one, const QString& few, const QString& many)
{
    return QString::number(count) + QLatin1Char(' ') + russianPlural(count, one, few, many);
}

} // namespace rulmo::sys
