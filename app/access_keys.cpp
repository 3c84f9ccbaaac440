/*
 * Reads the '&' marks of menu captions and adds missing ones, changing the text of the QAction
 * objects themselves. The overload for bars pools their top-level entries into one list, then
 * walks the submenus level by level and hands each menu's items to the overload for a list. That
 * one makes two passes: it collects the keys already marked, then picks a free character for the
 * entries without one. Keys are compared in upper case.
 */
#include "app/access_keys.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

namespace app {

namespace {

// The position of the marked character, or -1.
qsizetype markAt(const QString& caption)
{
    // Stopping one short of the end keeps at(i + 1) in range, so a lone '&' in last place is no
    // mark. In "A&&B&C" the pair is stepped over and the result is 5, the 'C'.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != u'&')
            continue;
        if (caption.at(i + 1) != u'&')
            return i + 1;
        ++i; // "&&" is a plain '&'
    }
    return -1;
}

QChar keyAt(const QString& caption, qsizetype at)
{
    return caption.at(at).toUpper();
}

} // namespace

QString withoutAccessKey(const QString& caption)
{
    QString result;
    result.reserve(caption.size());
    // An '&' drops out and the character after it is copied unseen, so "&&" leaves one '&'; an '&'
    // in last place is kept.
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == u'&' && i + 1 < caption.size())
            ++i;
        result += caption.at(i);
    }
    return result;
}

QChar accessKeyOf(const QString& caption)
{
    const qsizetype at = markAt(caption);
    return at < 0 ? QChar() : keyAt(caption, at);
}

void assignAccessKeys(const QList<QAction*>& entries)
{
    // Marks set by hand are gathered from the whole list first, so an early entry cannot take the
    // key of a later one.
    QList<QChar> taken;
    for (const QAction* entry : entries) {
        if (!entry->isSeparator() && !accessKeyOf(entry->text()).isNull())
            taken << accessKeyOf(entry->text());
    }
    for (QAction* entry : entries) {
        const QString caption = entry->text();
        if (entry->isSeparator() || caption.isEmpty() || !accessKeyOf(caption).isNull())
            continue;
        // A letter or digit when one is free; a caption of signs alone ("?") marks its first sign.
        qsizetype chosen = -1;
        // With 'F' taken, "File" gets 'I' and becomes "F&ile".
        for (qsizetype i = 0; i < caption.size() && chosen < 0; ++i) {
            if (caption.at(i).isLetterOrNumber() && !taken.contains(keyAt(caption, i)))
                chosen = i;
        }
        if (chosen < 0 && !caption.at(0).isSpace() && !caption.at(0).isLetterOrNumber()
            && !taken.contains(keyAt(caption, 0)))
            chosen = 0;
        if (chosen < 0)
            continue; // every letter taken: the keyboard test names the entry
        taken << keyAt(caption, chosen);
        QString marked = caption;
        marked.insert(chosen, u'&');
        entry->setText(marked);
    }
}

void assignAccessKeys(const QList<QMenuBar*>& bars)
{
    QList<QAction*> menus;
    for (const QMenuBar* bar : bars)
        menus << bar->actions();
    assignAccessKeys(menus);
    QList<QMenu*> pending;
    for (const QAction* entry : std::as_const(menus)) {
        if (entry->menu() != nullptr)
            pending << entry->menu();
    }
    // A queue instead of recursion; keys need to differ only within one menu, so each menu is
    // assigned by itself.
    while (!pending.isEmpty()) {
        QMenu* menu = pending.takeFirst();
        // A menu's title is its entry's text: the mark set on the entry is the menu's too.
        assignAccessKeys(menu->actions());
        for (const QAction* item : menu->actions()) {
            if (item->menu() != nullptr)
                pending << item->menu();
        }
    }
}

void installMenuBarKey(QWidget* window, QMenuBar* bar)
{
    auto* key = new QShortcut(QKeySequence(Qt::Key_F10), window);
    key->setObjectName(QStringLiteral("keyMenuBar"));
    key->setContext(Qt::WindowShortcut);
    // Hidden and disabled entries and those without a menu are passed over; if none is left, F10
    // does nothing.
    QObject::connect(key, &QShortcut::activated, bar, [bar] {
        for (QAction* entry : bar->actions()) {
            if (entry->isVisible() && entry->isEnabled() && entry->menu() != nullptr) {
                bar->setFocus(Qt::MenuBarFocusReason);
                bar->setActiveAction(entry);
                return;
            }
        }
    });
}

} // namespace app
