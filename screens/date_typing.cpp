/*
 * Overtypes dates digit by digit. watch() puts one filter on the date field and on its inner line
 * edit, since a key press may arrive at either. eventFilter() then asks OvertypeDigit() for the
 * new text and caret, and sets the date only when that text parses in the field's display format.
 */
#include "screens/date_typing.h"

#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>

namespace screens {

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

void DateOvertyping::watch(QDateEdit* field)
{
    field->installEventFilter(this);
    if (auto* edit = field->findChild<QLineEdit*>())
        edit->installEventFilter(this);
}

bool DateOvertyping::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto* field = qobject_cast<QDateEdit*>(watched);
    if (!field && watched->parent())
        field = qobject_cast<QDateEdit*>(watched->parent());
    auto* edit = field ? field->findChild<QLineEdit*>() : nullptr;
    const auto* key = static_cast<QKeyEvent*>(event);
    // A selection or a shortcut is left to Qt; the keypad modifier is masked out so that keypad
    // digits count as plain typing.
    if (!edit || edit->hasSelectedText() || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return QObject::eventFilter(watched, event);
    const std::optional<Overtyped> typed = OvertypeDigit(edit->text(), edit->cursorPosition(), key->text());
    if (!typed)
        return QObject::eventFilter(watched, event);
    const QDate date = QDate::fromString(typed->text, field->displayFormat());
    if (date.isValid()) {
        field->setDate(date);
        edit->setCursorPosition(typed->caret);
    }
    return true; // a digit that makes no date changes nothing
}

} // namespace screens
