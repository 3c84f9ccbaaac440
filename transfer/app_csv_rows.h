#pragma once
// The rows of a tracker's export as the readers see them: the file's text decoded (UTF-8 with or
// without a byte order mark, otherwise Windows-1252, which the European web trackers write), cut
// into records (a quoted field may hold line breaks) and each record into its fields, trimmed.
// A record whose quoting is broken (a quote closed before the end of its field) is kept with
// its fields split at every separator, so that a reader can still take it by position.
// The fields of a record come from the program's CSV reader; this unit is the one place that
// calls it for the trackers' files.

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <vector>

namespace transfer {

// The text of the bytes; `encoding` is set to "UTF-8" or "Windows-1252".
QString decodeAppText(const QByteArray& bytes, QString& encoding);

struct AppRow
{
    int line = 0; // the file's line (from 1) where the record begins
    QStringList fields; // trimmed
    bool brokenQuotes = false;

    QString value(int column) const { return column >= 0 ? fields.value(column) : QString(); }
    bool isBlank() const; // no field holds anything
    int filled() const; // how many fields hold something
};

// Every record of the text, blank ones left out.
std::vector<AppRow> splitAppRows(const QString& text, QChar separator);

// One titled part of a file: its title row's line, its header and its rows.
struct AppSection
{
    QString title;
    int line = 0;
    QStringList header;
    std::vector<AppRow> rows;

    // The column whose header is one of the names (blanks and letter case ignored), or -1.
    int column(std::initializer_list<const char*> names) const;
    // The first column whose header begins with the text (letter case ignored), or -1.
    int columnStarting(const char* prefix) const;
};

// Cuts rows into sections: `titleOf` gives a row's section title, or an empty text for a row
// that is not a title; the row after a title is that section's header. Rows before the first
// title are left out.
template <typename TitleOf> std::vector<AppSection> splitSections(const std::vector<AppRow>& rows, TitleOf titleOf)
{
    std::vector<AppSection> sections;
    bool wantHeader = false;
    for (const AppRow& row : rows) {
        const QString title = titleOf(row);
        if (!title.isEmpty()) {
            sections.push_back(AppSection {title, row.line, {}, {}});
            wantHeader = true;
        } else if (!sections.empty() && wantHeader) {
            sections.back().header = row.fields;
            wantHeader = false;
        } else if (!sections.empty()) {
            sections.back().rows.push_back(row);
        }
    }
    return sections;
}

} // namespace transfer
