#pragma once
// Cell editing of the data grid: the cell editor (with the ellipsis button of lookup columns or
// the calendar button of date columns), the check-box column, typed values read with the
// regional settings, and the separator rule of typed keys.

#include "db/connection/connection.h"
#include "screens/error_guard.h"

#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>

class QToolButton;

namespace screens {

// The separator rule of the grid's typed keys: "," or "." typed into a floating-point field
// becomes the regional decimal separator, into a date field the regional date separator; every
// other character, and every character typed into fields of other kinds, stays as typed.
QString separatorRule(db::ValueKind kind, const QString& typed);

// Reads an editor text as a value of a field kind: empty text is an empty field; a text that is
// not a value of the kind throws rulmo::ConversionError, in Russian, naming the text and the column.
QVariant parseCellText(const QString& text, db::ValueKind kind, const QString& column);

// One-line cell editor; lookup columns add an ellipsis button, date columns a calendar button.
// The buttons never take the focus from the text.
class CellEditor final : public QLineEdit
{
    Q_OBJECT
public:
    enum class Button { None, Ellipsis, Calendar };
    CellEditor(Button button, QWidget* parent);
    QToolButton* button() const { return m_button; }
    bool isDateEditor() const { return m_calendar; }

Q_SIGNALS:
    void ellipsisClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void openCalendar();
    QToolButton* m_button = nullptr;
    bool m_calendar = false;
};

class GridDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    struct Hooks
    {
        std::function<void()> editButtonClick; // the ellipsis of a lookup column
        std::function<void()> enterPressed; // Enter in the cell editor, after the value is taken
        std::function<QString(const QString&)> keyPress; // may replace a typed character
        std::function<void()> editorOpening; // a cell editor is about to open on the current row
        std::function<bool(const QModelIndex&)> isLookup; // a column whose name is chosen, never typed
        ErrorReporter report;
    };

    explicit GridDelegate(Hooks hooks, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A check box cell gets an outline in the palette's text colour: some styles draw an
    // unticked box in a dark palette all but invisible.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    // A date editor is widened past a narrow column so that its calendar button never hides the year.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The open cell editor, or nullptr.
    CellEditor* openEditor() const { return m_editor; }
    // Writes the open editor's text into the row and closes the editor; false when the text was
    // refused (the editor stays open then).
    bool commitOpenEditor();

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

private:
    Hooks m_hooks;
    mutable QPointer<CellEditor> m_editor;
    mutable bool m_commitFailed = false;
};

} // namespace screens
