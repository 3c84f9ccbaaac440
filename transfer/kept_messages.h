#pragma once
// What the record rules would say to the user while an import writes: the rules speak only when
// the key table lacks a counter, and that text becomes the import's error instead of a message
// box in the middle of writing.

#include "store/user_messages.h"

#include <QString>

namespace transfer {

class KeptMessages final : public store::UserMessages
{
public:
    QString last;
    void showMessage(const QString&, const QString& text) override { last = text; }
    bool askYesNo(const QString&) override { return false; }
    void log(const QString&) override { }
};

} // namespace transfer
