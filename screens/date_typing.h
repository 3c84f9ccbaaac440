#pragma once
// Typing digits over a date: a digit replaces the digit at the caret and the caret moves on,
// stepping over the separators, so a date is corrected from wherever the caret stands (an
// inserted digit would only make the text no date at all).

#include <QObject>
#include <QString>

#include <optional>

class QDateEdit;

namespace screens {

struct Overtyped
{
    QString text;
    int caret = 0;
};

// The text after `typed` is typed at `caret`; none when `typed` is not one digit or no digit
// stands at or after the caret.
std::optional<Overtyped> OvertypeDigit(const QString& text, int caret, const QString& typed);

// Gives a period field the typing above; a digit that would make no valid date is refused.
class DateOvertyping final : public QObject
{
public:
    using QObject::QObject;
    void watch(QDateEdit* field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace screens
