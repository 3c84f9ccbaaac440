#pragma once
// What the two import writers share to append rows as the screens do: a screen query of its own
// with its table's record rules on its events, and the rules' messages kept for the import's
// error instead of a message box in the middle of writing.

#include "store/user_messages.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace db {
class Connection;
class Query;
} // namespace db

namespace store {
class RecordRules;
}

namespace transfer {

using Rule = void (store::RecordRules::*)(db::Query&);

// A table as the screens write it: its query's name and text, and the rules on its events.
struct TableRules
{
    const char* queryName;
    QStringList (*text)();
    Rule newRecord;
    Rule beforePost;
};

// The query of `t`, opened, with `rules` on its events. `noRows`: the statement reads none of the
// table's rows (the import only appends), so that the buffer holds no more than the rows
// appended since it was last opened.
std::unique_ptr<db::Query> openWithRules(
    db::Connection& connection, store::RecordRules& rules, const TableRules& t, bool noRows = false);

// The rules speak to the user only when the key table lacks a counter; that text is kept here.
class KeptMessages final : public store::UserMessages
{
public:
    QString last;
    void showMessage(const QString&, const QString& text) override { last = text; }
    bool askYesNo(const QString&) override { return false; }
    void log(const QString&) override { }
};

} // namespace transfer
