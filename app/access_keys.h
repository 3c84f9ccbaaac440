#pragma once
// Access keys of the menus: every menu of the bar and every item of a menu carries one ('&'
// before a letter of its caption, shown underlined), so that each command is reached from the
// keyboard. Captions keep their words; only the mark is added.

#include <QChar>
#include <QList>
#include <QString>

class QAction;
class QMenuBar;
class QWidget;

namespace app {

// The caption as shown, without its access-key mark ("&&" stands for one '&').
QString withoutAccessKey(const QString& caption);
// The letter marked as the access key, upper case; a null QChar when there is none.
QChar accessKeyOf(const QString& caption);

// Gives every entry without an access key the first letter of its caption that no other entry
// of the list uses; marks already set are kept, so a key chosen by hand stays where it is.
void assignAccessKeys(const QList<QAction*>& entries);
// The menus of the bars (one row of keys across them, as Alt+key reaches them all) and, within
// each menu and its submenus, the items.
void assignAccessKeys(const QList<QMenuBar*>& bars);

// F10 takes the keyboard to the first menu of the bar and opens it.
void installMenuBarKey(QWidget* window, QMenuBar* bar);

} // namespace app
