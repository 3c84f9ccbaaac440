#pragma once
// What every program of rulmo answers on its command line before anything else: "--help" and
// "--version" on standard output with exit code 0, a usage error on standard error with exit
// code 2; and counts written with the Russian plural forms.

#include <QString>

namespace rulmo::sys {

// The version of this build, "0.0.3.1".
QString programVersion();

enum class StandardOption { None, Help, Version };

// "--help" or "-h", "--version" or "-V" as the only argument; None otherwise.
StandardOption standardOption(int argc, char** argv);

// Answers a standard option: the help text, or "<program> <version>", on standard output.
// Returns the exit code, 0.
int answerStandardOption(StandardOption option, const char* program, const QString& help);

// Writes "<program>: <message>" and a hint at --help on standard error. Returns the exit code, 2.
int usageError(const char* program, const QString& message);

// The word of a count in its Russian plural form: one for 1, 21, 101, …; few for 2–4, 22–24, …;
// many for 0, 5–20, 25–30, 111–114, ….
QString russianPlural(qint64 count, const QString& one, const QString& few, const QString& many);
// The count and its word: "1 запись", "3 записи", "11 записей".
QString russianCount(qint64 count, const QString& one, const QString& few, const QString& many);

} // namespace rulmo::sys
