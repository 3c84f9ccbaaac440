// Help without a browser: the hook that opens pages says it could not, or the desktop's opener
// (xdg-open) starts and then finds no browser; both times a notice says so and names where the
// page is. And the help pages themselves: every link between them leads to a page that is there.

#include "window_fixture.h"

#include <QAction>
#include <QDirIterator>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace apptest {
namespace {

using Kind = app::MessageRequest::Kind;

class HelpTest : public WindowTest
{
protected:
    bool startWith(app::MainWindowOptions withOpener)
    {
        window = app::startMainWindow(state, withOpener);
        if (!window)
            return false;
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }
    QString pagePath(const QString& page) const
    {
        return QDir::toNativeSeparators(programFolder + u"/help/"_s + page);
    }
};

TEST_F(HelpTest, NoBrowserForF1SaysSoAndWhereThePageIs)
{
    app::MainWindowOptions noBrowser = options();
    QList<QUrl> asked;
    noBrowser.openUrl = [&asked](const QUrl& url) {
        asked.append(url);
        return false;
    };
    ASSERT_TRUE(startWith(noBrowser));
    named<QToolButton>(u"btnData"_s)->click();
    named<QPlainTextEdit>(u"memReport"_s)->setFocus();
    QTest::keyClick(named<QPlainTextEdit>(u"memReport"_s), Qt::Key_F1);

    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.at(0), QUrl::fromLocalFile(programFolder + u"/help/prog.html"_s));
    const QStringList notices = recorded.texts(Kind::Notice);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.at(0).contains(u"нет браузера"_s)) << notices.at(0).toStdString();
    EXPECT_TRUE(notices.at(0).contains(u"\""_s + pagePath(u"prog.html"_s) + u"\""_s)) << notices.at(0).toStdString();
    // Only the notice: the window goes on as it was.
    EXPECT_EQ(recorded.messages.size(), 1);
    EXPECT_EQ(window->openGroup(), named<QScrollArea>(u"scrData"_s));
    EXPECT_TRUE(window->isVisible());
}

// The desktop's opener starts, so nothing can be said at once; it ends in failure a moment later
// (as xdg-open does when the desktop has no browser) and the notice follows.
TEST_F(HelpTest, AnOpenerThatFindsNoBrowserLaterIsSaidToo)
{
    const QString bin = dir.filePath(u"bin"_s);
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString argsFile = dir.filePath(u"xdg-open-args"_s);
    QFile script(bin + u"/xdg-open"_s);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s' \"$1\" > '" + argsFile.toUtf8() + "'\nexit 3\n");
    script.close();
    ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8() + ':' + oldPath);

    app::MainWindowOptions systemOpener = options();
    systemOpener.openUrl = nullptr;
    const bool started = startWith(systemOpener);
    qputenv("PATH", oldPath);
    ASSERT_TRUE(started);
    named<QAction>(u"actHelp"_s)->trigger();
    EXPECT_TRUE(recorded.messages.isEmpty()) << "the opener has not ended yet";

    QTRY_COMPARE_WITH_TIMEOUT(recorded.texts(Kind::Notice).size(), 1, 10000);
    const QString notice = recorded.texts(Kind::Notice).at(0);
    EXPECT_TRUE(notice.contains(u"нет браузера"_s)) << notice.toStdString();
    EXPECT_TRUE(notice.contains(pagePath(u"index.html"_s))) << notice.toStdString();
    QFile args(argsFile);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(QUrl(QString::fromUtf8(args.readAll())), QUrl::fromLocalFile(programFolder + u"/help/index.html"_s));
}

// Each page of the help folder is reached from the start page, and every link of every page
// leads to a page that is there (an anchor of it, where named, included).
TEST(HelpPages, EveryPageIsLinkedFromTheStartPageAndEveryLinkLeadsToAPage)
{
    const QDir help(QStringLiteral(RULMO_SOURCE_DIR "/assets/help"));
    const QStringList pages = help.entryList({u"*.html"_s}, QDir::Files);
    ASSERT_TRUE(pages.contains(u"index.html"_s));
    ASSERT_TRUE(pages.contains(u"prog.html"_s)) << "the page that F1 opens on the work area";
    static const QRegularExpression link(u"href=\"([^\"#:]*)(?:#([^\"]*))?\""_s);
    QHash<QString, QString> texts;
    for (const QString& page : pages) {
        QFile file(help.filePath(page));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << page.toStdString();
        texts.insert(page, QString::fromUtf8(file.readAll()));
    }
    QSet<QString> fromIndex;
    for (const QString& page : pages) {
        auto links = link.globalMatch(texts.value(page));
        while (links.hasNext()) {
            const QRegularExpressionMatch match = links.next();
            const QString target = match.captured(1).isEmpty() ? page : match.captured(1);
            if (!target.endsWith(u".html"_s)) { // the pages' style sheet
                EXPECT_TRUE(help.exists(target)) << page.toStdString() << " links to " << target.toStdString();
                continue;
            }
            ASSERT_TRUE(texts.contains(target)) << page.toStdString() << " links to " << target.toStdString();
            if (!match.captured(2).isEmpty()) {
                EXPECT_TRUE(texts.value(target).contains(u"id=\""_s + match.captured(2) + u"\""_s))
                    << page.toStdString() << " links to the missing anchor " << match.captured(0).toStdString();
            }
            if (page == u"index.html"_s)
                fromIndex.insert(target);
        }
    }
    for (const QString& page : pages) {
        if (page != u"index.html"_s) {
            EXPECT_TRUE(fromIndex.contains(page)) << page.toStdString() << " is not linked from index.html";
        }
    }
}

} // namespace
} // namespace apptest
