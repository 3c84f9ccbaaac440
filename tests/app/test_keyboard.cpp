// The whole window by keyboard: every menu and item has an access key of its own within its
// menu, F10 opens the menu bar, and every command of the window is reached through Alt and the
// keys alone, the visible captions unchanged.

#include "window_fixture.h"

#include "app/access_keys.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

namespace apptest {
namespace {

TEST(AccessKeys, TheMarkIsFoundAndRemovedAndEveryEntryGetsAFreeLetter)
{
    EXPECT_EQ(app::withoutAccessKey(u"&Файл"_s), u"Файл"_s);
    EXPECT_EQ(app::withoutAccessKey(u"Тип &работ"_s), u"Тип работ"_s);
    EXPECT_EQ(app::withoutAccessKey(u"Нефть && газ"_s), u"Нефть & газ"_s);
    EXPECT_EQ(app::accessKeyOf(u"Тип &работ"_s), QChar(u'Р'));
    EXPECT_TRUE(app::accessKeyOf(u"Нефть && газ"_s).isNull());
    EXPECT_TRUE(app::accessKeyOf(u"Файл"_s).isNull());

    QObject owner;
    QList<QAction*> entries;
    for (const QString& caption :
        {u"Топливо"_s, u"Тип мест"_s, u"&Пробег"_s, u"Покупка"_s, u"?"_s, u"Тип работ"_s, u"Т"_s})
        entries << new QAction(caption, &owner);
    app::assignAccessKeys(entries);
    QStringList captions;
    for (const QAction* entry : std::as_const(entries))
        captions << entry->text();
    // The mark set by hand stays; "Т", with its one letter taken, stays without a key.
    EXPECT_EQ(captions, (QStringList {u"&Топливо"_s, u"Т&ип мест"_s, u"&Пробег"_s, u"П&окупка"_s, u"&?"_s,
                            u"Тип &работ"_s, u"Т"_s}));
}

class KeyboardTest : public WindowTest
{
protected:
    QList<QMenuBar*> bars() const { return {named<QMenuBar>(u"mmMain"_s), named<QMenuBar>(u"mmHelpCorner"_s)}; }

    // Every entry of the bars, and the menu behind it.
    QList<QAction*> menuEntries() const
    {
        QList<QAction*> result;
        for (QMenuBar* bar : bars())
            result << bar->actions();
        return result;
    }

    // A key as typed: its text too, which a menu matches against the items' keys.
    static void typeKey(QWidget* target, QChar key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const int code = key.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, code, modifiers, QString(key.toLower()));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, code, modifiers, QString(key.toLower()));
        QApplication::sendEvent(target, &release);
        QApplication::processEvents();
    }
};

TEST_F(KeyboardTest, EveryMenuAndItemHasAnAccessKeyOfItsOwnAndTheCaptionsKeepTheirWords)
{
    ASSERT_TRUE(start());
    QList<QChar> barKeys;
    for (const QAction* entry : menuEntries()) {
        SCOPED_TRACE(entry->text().toStdString());
        const QChar key = app::accessKeyOf(entry->text());
        ASSERT_FALSE(key.isNull()) << "a menu without an access key";
        EXPECT_FALSE(barKeys.contains(key)) << "the same key twice in the menu bar";
        barKeys << key;
        ASSERT_NE(entry->menu(), nullptr);
        QList<QChar> itemKeys;
        for (const QAction* item : entry->menu()->actions()) {
            if (item->isSeparator())
                continue;
            SCOPED_TRACE(item->objectName().toStdString());
            const QChar itemKey = app::accessKeyOf(item->text());
            ASSERT_FALSE(itemKey.isNull()) << "an item without an access key: " << item->text().toStdString();
            EXPECT_FALSE(itemKeys.contains(itemKey)) << "the same key twice in one menu";
            itemKeys << itemKey;
            // Only the mark is added: the words are the action's hint, which is its caption.
            EXPECT_EQ(app::withoutAccessKey(item->text()), item->toolTip());
            EXPECT_EQ(item->text().count(u'&'), 1);
        }
    }
    EXPECT_EQ(barKeys.size(), 5);
}

TEST_F(KeyboardTest, F10OpensTheFirstMenuOfTheBar)
{
    ASSERT_TRUE(start());
    QMenuBar* bar = named<QMenuBar>(u"mmMain"_s);
    QMenu* file = named<QMenu>(u"mnuFile"_s);
    ASSERT_FALSE(file->isVisible());
    QTest::keyClick(window.get(), Qt::Key_F10);
    QApplication::processEvents();
    EXPECT_EQ(bar->activeAction(), file->menuAction());
    EXPECT_TRUE(file->isVisible());
    // From there the arrows go on to the next menu, as in any menu bar.
    QTest::keyClick(file, Qt::Key_Right);
    QApplication::processEvents();
    EXPECT_TRUE(named<QMenu>(u"mnuData"_s)->isVisible());
    QTest::keyClick(named<QMenu>(u"mnuData"_s), Qt::Key_Escape);
    QTest::keyClick(bar, Qt::Key_Escape);
    QApplication::processEvents();
}

TEST_F(KeyboardTest, EveryActionOfTheWindowIsReachedFromTheKeyboard)
{
    ASSERT_TRUE(start());
    // Alt and the menu's key open it; the item's key chooses the item. The commands themselves
    // are not run here (their signals are held): what is checked is that the keys reach them.
    QList<QAction*> reached;
    for (QAction* entry : menuEntries()) {
        QMenu* menu = entry->menu();
        SCOPED_TRACE(menu->objectName().toStdString());
        QMenuBar* bar = qobject_cast<QMenuBar*>(entry->parent());
        for (QMenuBar* candidate : bars())
            if (candidate->actions().contains(entry))
                bar = candidate;
        ASSERT_NE(bar, nullptr);
        for (QAction* item : menu->actions()) {
            if (item->isSeparator())
                continue;
            SCOPED_TRACE(item->objectName().toStdString());
            EXPECT_TRUE(item->isEnabled());
            typeKey(window.get(), app::accessKeyOf(entry->text()), Qt::AltModifier);
            ASSERT_TRUE(menu->isVisible()) << "Alt+" << QString(app::accessKeyOf(entry->text())).toStdString();
            // The bar hears of the item chosen in its menu even while the item's own signals are held.
            QSignalSpy chosen(bar, &QMenuBar::triggered);
            item->blockSignals(true);
            typeKey(menu, app::accessKeyOf(item->text()));
            item->blockSignals(false);
            ASSERT_EQ(chosen.size(), 1);
            EXPECT_EQ(chosen.front().front().value<QAction*>(), item);
            EXPECT_FALSE(menu->isVisible());
            reached << item;
        }
    }
    // Every action of the window: in a menu, or (the refresh) on a key of its own.
    for (QAction* action : window->findChildren<QAction*>()) {
        if (!action->objectName().startsWith(u"act"_s))
            continue;
        SCOPED_TRACE(action->objectName().toStdString());
        EXPECT_TRUE(reached.contains(action) || !action->shortcut().isEmpty());
    }
    EXPECT_EQ(named<QAction>(u"actRefresh"_s)->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_TRUE(recorded.messages.isEmpty());
}

} // namespace
} // namespace apptest
