#include "screens/date_typing.h"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalBlocker>

#include <algorithm>

namespace screens {

using namespace Qt::StringLiterals;

namespace {

constexpr int kDateLength = 10; // dd.mm.yyyy
const char* const kRefusedProperty = "dateRefused";

bool isSeparator(QChar c)
{
    return c == u'.' || c == u',' || c == u'/' || c == u'-' || c == u' ';
}

// dd.mm.yyyy in shape: the digits and the points where a whole date has them.
bool isWholeDateShape(const QString& text)
{
    if (text.size() != kDateLength)
        return false;
    for (int i = 0; i < kDateLength; ++i) {
        const bool point = i == 2 || i == 5;
        if (point ? !isSeparator(text.at(i)) : !text.at(i).isDigit())
            return false;
    }
    return true;
}

QLineEdit* lineOf(QDateEdit* field)
{
    return field->findChild<QLineEdit*>();
}

QString shownText(const QDateEdit* field, const QDate& date)
{
    return date.toString(field->displayFormat());
}

// The field's own parsing answers every change of its text and caret by writing its date back:
// a text being typed is shown without telling it.
void showDraft(QLineEdit* edit, const QString& text, int caret)
{
    const QSignalBlocker quiet(edit);
    edit->setText(text);
    edit->setCursorPosition(caret);
}

// The caret keys, moved here too, for the same reason; false for any other key.
bool moveCaret(QLineEdit* edit, const QKeyEvent& key)
{
    const bool mark = key.modifiers().testFlag(Qt::ShiftModifier);
    const QSignalBlocker quiet(edit);
    switch (key.key()) {
    case Qt::Key_Left:
        edit->cursorBackward(mark);
        return true;
    case Qt::Key_Right:
        edit->cursorForward(mark);
        return true;
    case Qt::Key_Home:
        edit->home(mark);
        return true;
    case Qt::Key_End:
        edit->end(mark);
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<Overtyped> OvertypeDigit(const QString& text, int caret, const QString& typed)
{
    if (typed.size() != 1 || !typed.front().isDigit())
        return std::nullopt;
    int at = std::max(caret, 0);
    while (at < text.size() && !text.at(at).isDigit())
        ++at; // over a separator
    if (at >= text.size())
        return std::nullopt;
    // With "12.03.2008", caret 1 and "5" typed, the text becomes "15.03.2008"; the caret goes to
    // 2, meets the dot and stops at 3.
    Overtyped result {text, at + 1};
    result.text[at] = typed.front();
    while (result.caret < result.text.size() && !result.text.at(result.caret).isDigit())
        ++result.caret;
    return result;
}

std::optional<Overtyped> EditDateText(const DateDraft& draft, DateKey key, const QString& typed)
{
    QString text = draft.text;
    int caret = std::clamp(draft.caret, 0, int(text.size()));
    const bool selected = draft.selectionLength > 0;
    if (selected) {
        text.remove(draft.selectionStart, draft.selectionLength);
        caret = draft.selectionStart;
    }
    auto insert = [&](const QString& part) -> std::optional<Overtyped> {
        if (text.size() + part.size() > kDateLength)
            return std::nullopt;
        text.insert(caret, part);
        return Overtyped {text, caret + int(part.size())};
    };
    switch (key) {
    case DateKey::Backspace:
        if (selected)
            return Overtyped {text, caret};
        if (caret == 0)
            return std::nullopt;
        text.remove(caret - 1, 1);
        return Overtyped {text, caret - 1};
    case DateKey::Delete:
        if (selected)
            return Overtyped {text, caret};
        if (caret >= text.size())
            return std::nullopt;
        text.remove(caret, 1);
        return Overtyped {text, caret};
    case DateKey::Paste: {
        const QString pasted = typed.trimmed();
        // A date pasted stands for itself, wherever the caret was, in the field's form.
        if (const std::optional<QDate> date = ReadTypedDate(pasted)) {
            const QString shown = date->toString(u"dd.MM.yyyy"_s);
            return Overtyped {shown, int(shown.size())};
        }
        return insert(pasted);
    }
    case DateKey::Type:
        break;
    }
    if (typed.size() != 1)
        return std::nullopt;
    const QChar c = typed.front();
    if (c.isDigit()) {
        if (!selected && isWholeDateShape(text))
            return OvertypeDigit(text, caret, typed);
        return insert(typed);
    }
    if (!isSeparator(c))
        return std::nullopt;
    // A point typed where the date has one steps over it; right after one it is already there.
    if (!selected && caret < text.size() && isSeparator(text.at(caret)))
        return Overtyped {text, caret + 1};
    if (caret > 0 && isSeparator(text.at(caret - 1)))
        return selected ? std::optional<Overtyped>(Overtyped {text, caret}) : std::nullopt;
    if (caret == 0)
        return std::nullopt;
    return insert(u"."_s);
}

std::optional<QDate> ReadTypedDate(const QString& text)
{
    static const QRegularExpression dayFirst(u"^(\\d{1,2})[./\\- ](\\d{1,2})[./\\- ](\\d{4})$"_s);
    static const QRegularExpression digits(u"^(\\d{2})(\\d{2})(\\d{4})$"_s);
    static const QRegularExpression yearFirst(u"^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"_s);
    const QString t = text.trimmed();
    QDate date;
    if (const auto m = dayFirst.match(t); m.hasMatch())
        date = QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    else if (const auto d = digits.match(t); d.hasMatch())
        date = QDate(d.captured(3).toInt(), d.captured(2).toInt(), d.captured(1).toInt());
    else if (const auto y = yearFirst.match(t); y.hasMatch())
        date = QDate(y.captured(1).toInt(), y.captured(2).toInt(), y.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString UnreadableDateMessage(const QString& text)
{
    return u"Дата «%1» не прочитана: введите её как дд.мм.гггг, например 01.10.2026."_s.arg(text.trimmed());
}

DateTyping::DateTyping(QObject* parent)
    : QObject(parent)
{
    setObjectName(u"dateTyping"_s);
}

void DateTyping::watch(QDateEdit* field)
{
    // The field's own typing works by sections and would rewrite a text half typed; every key
    // that writes is taken here, and the field's date changes only to a date read whole.
    field->setKeyboardTracking(false);
    if (QLineEdit* edit = lineOf(field)) {
        edit->setValidator(nullptr);
        edit->installEventFilter(this);
    }
    field->installEventFilter(this);
    connect(field, &QDateEdit::dateChanged, this, [this, field] { clearMark(field); });
    m_fields << field;
}

bool DateTyping::eventFilter(QObject* watched, QEvent* event)
{
    auto* field = qobject_cast<QDateEdit*>(watched);
    if (!field && watched->parent())
        field = qobject_cast<QDateEdit*>(watched->parent());
    if (!field || !m_fields.contains(field))
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress)
        return keyPress(field, *static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::FocusOut && watched == field)
        takeDraft(field, false); // the field's own focus-out then finds its date's text
    return QObject::eventFilter(watched, event);
}

bool DateTyping::keyPress(QDateEdit* field, const QKeyEvent& key)
{
    QLineEdit* edit = lineOf(field);
    if (!edit)
        return false;
    const DateDraft draft {edit->text(), edit->cursorPosition(), int(edit->selectionStart()),
        int(edit->selectedText().size())};
    std::optional<DateKey> kind;
    QString typed;
    if (key.matches(QKeySequence::Paste)) {
        kind = DateKey::Paste;
        typed = QApplication::clipboard()->text();
    } else if ((key.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) != Qt::NoModifier) {
        return false; // shortcuts of the window, select all, copy
    } else if (key.key() == Qt::Key_Backspace) {
        kind = DateKey::Backspace;
    } else if (key.key() == Qt::Key_Delete) {
        kind = DateKey::Delete;
    } else if (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab || key.key() == Qt::Key_Return
        || key.key() == Qt::Key_Enter) {
        // Leaving with a text that reads as no date: refused, and the text stays to be put right.
        return !takeDraft(field, true);
    } else if (key.key() == Qt::Key_Escape) {
        if (edit->text() == shownText(field, field->date()))
            return false;
        clearMark(field);
        showDraft(edit, shownText(field, field->date()), 0);
        return true;
    } else if (moveCaret(edit, key)) {
        edit->update();
        return true;
    } else if (!key.text().isEmpty() && key.text().front().isPrint()) {
        kind = DateKey::Type;
        typed = key.text();
    }
    if (!kind)
        return false; // arrows, Home, End: the caret moves as in any field
    // Removing characters leaves the text to be typed on; typing or pasting a whole date takes it.
    if (const std::optional<Overtyped> edited = EditDateText(draft, *kind, typed))
        apply(field, *edited, *kind == DateKey::Type || *kind == DateKey::Paste);
    return true;
}

void DateTyping::apply(QDateEdit* field, const Overtyped& edited, bool takeDate)
{
    QLineEdit* edit = lineOf(field);
    clearMark(field);
    showDraft(edit, edited.text, edited.caret);
    // A whole date becomes the field's at once (its change handler runs), written in its form.
    // Typed, only the whole form counts at once (a day of one digit may still get its second);
    // a shorter form is taken when the field is left.
    const bool whole = isWholeDateShape(edited.text)
        || (edited.text.size() == 8 && std::all_of(edited.text.cbegin(), edited.text.cend(), [](QChar c) {
               return c.isDigit();
           }));
    const std::optional<QDate> date = takeDate && whole ? ReadTypedDate(edited.text) : std::nullopt;
    if (!date)
        return;
    field->setDate(*date);
    const QString shown = shownText(field, *date);
    if (edit->text() != shown)
        showDraft(edit, shown, edited.text.size() == shown.size() ? edited.caret : int(shown.size()));
}

bool DateTyping::takeDraft(QDateEdit* field, bool keepText)
{
    QLineEdit* edit = lineOf(field);
    if (!edit)
        return true;
    const QString text = edit->text();
    const QString shown = shownText(field, field->date());
    if (text == shown)
        return true;
    if (const std::optional<QDate> date = ReadTypedDate(text)) {
        field->setDate(*date);
        showDraft(edit, shownText(field, *date), 0);
        return true;
    }
    if (!keepText)
        showDraft(edit, shown, 0); // the field keeps its date; the mark and the message say why
    markRefused(field, text);
    return false;
}

bool DateTyping::settle()
{
    for (QDateEdit* field : std::as_const(m_fields)) {
        if (!takeDraft(field, true)) {
            field->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    return true;
}

void DateTyping::markRefused(QDateEdit* field, const QString& text)
{
    const QString message = UnreadableDateMessage(text);
    if (!field->property(kRefusedProperty).toBool()) {
        QPalette marked = field->palette();
        const QColor base = marked.color(QPalette::Base);
        // Red mixed into the field's own ground, so that it shows in a light and a dark style.
        marked.setColor(QPalette::Base,
            QColor((base.red() + 2 * 230) / 3, (base.green() + 2 * 60) / 3, (base.blue() + 2 * 60) / 3));
        field->setPalette(marked);
        if (QLineEdit* edit = lineOf(field))
            edit->setPalette(marked);
    }
    field->setProperty(kRefusedProperty, true);
    field->setToolTip(message);
    if (m_refused)
        m_refused(field, message);
}

void DateTyping::clearMark(QDateEdit* field)
{
    if (!field->property(kRefusedProperty).toBool())
        return;
    field->setProperty(kRefusedProperty, false);
    field->setToolTip(QString());
    field->setPalette(QPalette());
    if (QLineEdit* edit = lineOf(field))
        edit->setPalette(QPalette());
}

} // namespace screens
