#pragma once
// Typing a date into a period field as into any date field: digits, with or without the points;
// over a whole date a digit replaces the one at the caret and the caret steps over the points;
// a selection is replaced by what is typed; Backspace and Delete remove a character; a pasted
// date replaces the field's. The text is free while it is typed and becomes the field's date as
// soon as it reads as one; a text that reads as no date is refused where it is left, visibly.

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QDate;
class QDateEdit;
class QKeyEvent;

namespace screens {

struct Overtyped
{
    QString text;
    int caret = 0;
};

// The text after `typed` is typed at `caret`; none when `typed` is not one digit or no digit
// stands at or after the caret.
std::optional<Overtyped> OvertypeDigit(const QString& text, int caret, const QString& typed);

// What a key does to the text of a date field.
enum class DateKey { Type, Backspace, Delete, Paste };

struct DateDraft
{
    QString text;
    int caret = 0;
    int selectionStart = 0;
    int selectionLength = 0; // 0: no selection
};

// The text and caret after one key (`typed`: the key's character, or the pasted text); none when
// the key changes nothing (a letter, a digit with no room left).
std::optional<Overtyped> EditDateText(const DateDraft& draft, DateKey key, const QString& typed);

// The date a typed text stands for: day, month and four-digit year with '.', '/', '-' or a blank
// between them (one or two digits for day and month), eight digits ddmmyyyy, or yyyy-mm-dd.
std::optional<QDate> ReadTypedDate(const QString& text);

// The message for a text that reads as no date.
QString UnreadableDateMessage(const QString& text);

// Gives the period fields the typing above.
class DateTyping final : public QObject
{
public:
    using Refused = std::function<void(QDateEdit* field, const QString& message)>;

    explicit DateTyping(QObject* parent = nullptr);
    void watch(QDateEdit* field);
    // Told of every refused text (besides the field's own mark); the window writes it in its log.
    void setRefusedHandler(Refused refused) { m_refused = std::move(refused); }
    // Takes a text still being typed into its field's date; false (the field marked and focused)
    // when one reads as no date. Run before the period is read.
    bool settle();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool keyPress(QDateEdit* field, const QKeyEvent& key);
    void apply(QDateEdit* field, const Overtyped& edited, bool takeDate);
    bool takeDraft(QDateEdit* field, bool keepText);
    void markRefused(QDateEdit* field, const QString& text);
    void clearMark(QDateEdit* field);

    QList<QDateEdit*> m_fields;
    Refused m_refused;
};

} // namespace screens
