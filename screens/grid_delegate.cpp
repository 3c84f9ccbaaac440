/*
 * Turns a grid cell into a text editor and the typed text back into a value of the column's kind.
 * createEditor opens a CellEditor and remembers it in m_editor; setEditorData stores the starting
 * text as a property of the editor, and setModelData compares with it, parses and writes. A
 * refusal sets m_commitFailed, which is how commitOpenEditor learns that the editor must stay
 * open. Keys reach eventFilter before the editor handles them; check-box cells get no editor and
 * are switched in editorEvent.
 */
#include "screens/grid_delegate.h"

#include "screens/date_typing.h"
#include "screens/query_table_model.h"
#include "system/error.h"
#include "system/regional.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace screens {

QString separatorRule(db::ValueKind kind, const QString& typed)
{
    if (typed != QLatin1String(",") && typed != QLatin1String("."))
        return typed;
    // Where the regional decimal separator is a comma, "." typed into a Number comes out as ",";
    // in an Integer it stays "." and parseCellText refuses the text later.
    if (kind == db::ValueKind::Number)
        return QString(rulmo::sys::decimalSeparator());
    if (kind == db::ValueKind::Date)
        return QString(rulmo::sys::dateSeparator());
    return typed;
}

QVariant parseCellText(const QString& text, db::ValueKind kind, const QString& column)
{
    // The message names the column, so the user sees which cell of the row to correct.
    const auto refused = [&](const QString& wanted) {
        return rulmo::ConversionError(
            QStringLiteral("Значение \"%1\" не подходит для столбца \"%2\": %3").arg(text, column, wanted));
    };
    const QString trimmed = text.trimmed();
    // Blanks alone count as empty too, in text columns as well, and give an invalid QVariant.
    if (trimmed.isEmpty())
        return {};
    bool ok = false;
    switch (kind) {
    case db::ValueKind::Integer: {
        const qlonglong value = trimmed.toLongLong(&ok);
        if (!ok)
            throw refused(QStringLiteral("нужно целое число"));
        return value;
    }
    case db::ValueKind::Number: {
        const double value = QLocale().toDouble(trimmed, &ok);
        if (!ok)
            throw refused(QStringLiteral("нужно число"));
        return value;
    }
    case db::ValueKind::Date: {
        const QDate value = rulmo::sys::parseShortDate(trimmed);
        // The sample date passes through the regional formatter; its 15 can only be a day, so the
        // order of day and month is plain.
        if (!value.isValid())
            throw refused(QStringLiteral("нужна дата (") + rulmo::sys::formatShortDate(QDate(2008, 3, 15))
                + QStringLiteral(")"));
        return value;
    }
    case db::ValueKind::Logical:
        if (trimmed.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || trimmed == QLatin1String("1"))
            return true;
        if (trimmed.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || trimmed == QLatin1String("0"))
            return false;
        throw refused(QStringLiteral("нужно True или False"));
    case db::ValueKind::Text:
        break;
    }
    // Text goes back as typed, outer blanks included: for this kind the trimmed copy served only
    // the test for emptiness.
    return text;
}

CellEditor::CellEditor(Button button, QWidget* parent)
    : QLineEdit(parent)
{
    setFrame(false);
    // m_button stays null in a plain editor, and resizeEvent relies on that to leave the text
    // margins alone.
    if (button == Button::None)
        return;
    m_button = new QToolButton(this);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setCursor(Qt::ArrowCursor);
    if (button == Button::Ellipsis) {
        m_button->setObjectName(QStringLiteral("btnEllipsis"));
        m_button->setText(QStringLiteral("..."));
        connect(m_button, &QToolButton::clicked, this, &CellEditor::ellipsisClicked);
    } else {
        m_calendar = true;
        m_button->setObjectName(QStringLiteral("btnCalendar"));
        m_button->setText(QStringLiteral("\u25BE")); // ▾
        connect(m_button, &QToolButton::clicked, this, &CellEditor::openCalendar);
    }
}

void CellEditor::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    if (!m_button)
        return;
    // The button is a square as high as the editor, at its right end, and an equal text margin
    // keeps the text from running under it: an editor of 120 by 20 has its button at x = 100.
    const int side = height();
    m_button->setGeometry(width() - side, 0, side, side);
    setTextMargins(0, 0, side, 0);
}

void CellEditor::openCalendar()
{
    // A child popup: while it is open the editor counts as still having the focus.
    auto* calendar = new QCalendarWidget(this);
    calendar->setWindowFlags(Qt::Popup);
    calendar->setAttribute(Qt::WA_DeleteOnClose);
    calendar->setObjectName(QStringLiteral("calCell"));
    const QDate current = rulmo::sys::parseShortDate(text());
    if (current.isValid())
        calendar->setSelectedDate(current);
    // A chosen date changes only the editor's text; it reaches the row when the editor is
    // committed, through the same parsing as a typed date.
    connect(calendar, &QCalendarWidget::clicked, this, [this, calendar](QDate date) {
        setText(rulmo::sys::formatShortDate(date));
        calendar->close();
        setFocus();
    });
    calendar->move(mapToGlobal(QPoint(0, height())));
    calendar->show();
}

GridDelegate::GridDelegate(Hooks hooks, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_hooks(std::move(hooks))
{
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const auto style = static_cast<ButtonStyle>(index.data(QueryTableModel::ButtonStyleRole).toInt());
    if (style != ButtonStyle::CheckBox || !index.data(Qt::CheckStateRole).isValid())
        return;
    // The style places the indicator according to the cell's icon, text and check state, so the
    // option is filled from the index before the rectangle is asked for.
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QWidget* widget = option.widget;
    const QStyle* drawing = widget ? widget->style() : QApplication::style();
    const QRect box = drawing->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &cell, widget);
    if (!box.isValid())
        return;
    QColor edge = option.palette.color(QPalette::Text);
    edge.setAlpha(160);
    painter->save();
    painter->setPen(QPen(edge, 1));
    painter->setBrush(Qt::NoBrush);
    // A one-pixel outline is drawn one pixel wider and higher than its rectangle, so a box of 13
    // by 13 is passed as 12 by 12 to stay on the box's own edge.
    painter->drawRect(box.adjusted(0, 0, -1, -1));
    painter->restore();
}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const auto style = static_cast<ButtonStyle>(index.data(QueryTableModel::ButtonStyleRole).toInt());
    const auto kind = static_cast<db::ValueKind>(index.data(QueryTableModel::KindRole).toInt());
    if (style == ButtonStyle::CheckBox)
        return nullptr;
    CellEditor::Button button = CellEditor::Button::None;
    // The ellipsis goes before the calendar: a date column with the Ellipsis style gets the picker
    // button and counts as no date editor.
    if (style == ButtonStyle::Ellipsis)
        button = CellEditor::Button::Ellipsis;
    else if (kind == db::ValueKind::Date)
        button = CellEditor::Button::Calendar;
    if (m_hooks.editorOpening)
        m_hooks.editorOpening();
    auto* editor = new CellEditor(button, parent);
    editor->setObjectName(QStringLiteral("grdTableEditor"));
    // A name shown in a lookup column is chosen in the picker, never typed: typed text there
    // would never reach the file.
    editor->setReadOnly(style == ButtonStyle::Ellipsis || (m_hooks.isLookup && m_hooks.isLookup(index)));
    if (kind == db::ValueKind::Integer || kind == db::ValueKind::Number)
        editor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (style == ButtonStyle::Ellipsis) {
        connect(editor, &CellEditor::ellipsisClicked, this, [this] {
            if (m_hooks.editButtonClick)
                m_hooks.editButtonClick();
        });
    }
    // The view may delete the editor by itself; the QPointer then turns null and openEditor()
    // returns no dangling pointer.
    m_editor = editor;
    return editor;
}

void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* cell = qobject_cast<CellEditor*>(editor);
    if (!cell)
        return;
    const QString text = index.data(Qt::EditRole).toString();
    // Only a text the user changed is written back: an editor opened and left alone leaves the
    // row untouched.
    cell->setProperty("originalText", text);
    // setText moves the cursor to the end and clears the selection and the undo history, so an
    // equal text is not set again.
    if (cell->text() != text)
        cell->setText(text);
}

void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // Cleared before the early return below: an editor that is read-only or unchanged has nothing
    // to refuse, and commitOpenEditor may close it.
    m_commitFailed = false;
    auto* cell = qobject_cast<CellEditor*>(editor);
    if (!cell || cell->isReadOnly() || cell->text() == cell->property("originalText").toString())
        return;
    const auto kind = static_cast<db::ValueKind>(index.data(QueryTableModel::KindRole).toInt());
    QVariant value;
    const QString column = model->headerData(index.column(), Qt::Horizontal, Qt::DisplayRole).toString();
    if (!runGuarded(m_hooks.report, [&] { value = parseCellText(cell->text(), kind, column); })) {
        m_commitFailed = true;
        return;
    }
    if (!model->setData(index, value, Qt::EditRole)) {
        m_commitFailed = true;
        return;
    }
    // The accepted text becomes the new starting text, so a second commit of the same editor, such
    // as one on losing the focus, writes nothing.
    cell->setProperty("originalText", cell->text());
}

void GridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    auto* cell = qobject_cast<CellEditor*>(editor);
    if (!cell || !cell->isDateEditor())
        return;
    // The width is that of a long sample date and a blank, plus the square button, plus 8. With a
    // text of 80 and a height of 20 that makes 108: an editor 70 wide grows to 108, one 150 wide
    // keeps its width.
    const QString widest = rulmo::sys::formatShortDate(QDate(2088, 12, 28)) + QLatin1Char(' ');
    const int wanted = cell->fontMetrics().horizontalAdvance(widest) + cell->height() + 8;
    if (cell->width() < wanted)
        cell->resize(wanted, cell->height());
}

void GridDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    // An older editor may be destroyed after a new one has opened; the pointer to the new one must
    // survive that.
    if (editor == m_editor)
        m_editor = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
}

bool GridDelegate::commitOpenEditor()
{
    CellEditor* editor = m_editor;
    if (!editor)
        return true;
    // The view answers the signal by calling setModelData before the emit returns, so the flag can
    // be read on the next line. It is cleared here as well, in case the view finds no cell for the
    // editor and setModelData does not run.
    m_commitFailed = false;
    Q_EMIT commitData(editor);
    if (m_commitFailed)
        return false;
    Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

bool GridDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* editor = qobject_cast<CellEditor*>(object);
    if (editor && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter is consumed even when the text is refused: the base class would otherwise
            // commit and close the editor by its own rules.
            if (commitOpenEditor() && m_hooks.enterPressed)
                m_hooks.enterPressed();
            return true;
        }
        // Digits typed into a date overtype it from the caret.
        if (editor->isDateEditor() && !editor->isReadOnly() && !editor->hasSelectedText()
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // The keypad flag is masked out above so that digits of the numeric keypad overtype
            // too. In "15.03.2008" with the caret at 0, "2" gives "25.03.2008". With a selection,
            // a letter or no digit left after the caret, the key goes on to the branches below.
            if (const auto typed = OvertypeDigit(editor->text(), editor->cursorPosition(), key->text())) {
                editor->setText(typed->text);
                editor->setCursorPosition(typed->caret);
                return true;
            }
        }
        // F4 opens the picker of a lookup column, whose editor takes no typing.
        if (key->key() == Qt::Key_F4 && key->modifiers() == Qt::NoModifier && editor->isReadOnly()) {
            if (m_hooks.editButtonClick)
                m_hooks.editButtonClick();
            return true;
        }
        if (m_hooks.keyPress && !key->text().isEmpty() && !editor->isReadOnly()) {
            // An unchanged answer lets the key through to the line edit. A changed one is put in
            // with insert(), which replaces a selection just as typing does, and the key itself is
            // dropped.
            const QString replaced = m_hooks.keyPress(key->text());
            if (replaced != key->text()) {
                editor->insert(replaced);
                return true;
            }
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

bool GridDelegate::editorEvent(
    QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const auto style = static_cast<ButtonStyle>(index.data(QueryTableModel::ButtonStyleRole).toInt());
    if (style == ButtonStyle::CheckBox && (index.flags() & Qt::ItemIsUserCheckable)) {
        // The whole cell is the check box: a click anywhere in it turns it over.
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The place of the release decides: a press inside the cell that is let go outside it
            // leaves the box as it was.
            if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
                return false;
            const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            return true;
        }
        // Each release turns the box over, so the double-click event between two releases must
        // neither switch it again nor reach the base class.
        if (event->type() == QEvent::MouseButtonDblClick)
            return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace screens
