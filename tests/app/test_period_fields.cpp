// The header's period fields while they are edited: the whole date stays in sight in the field's
// own place and width, and digits typed over a date replace it from the caret.

#include "window_fixture.h"

#include "screens/date_typing.h"

#include <QAction>
#include <QClipboard>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace apptest {
namespace {

TEST(OvertypeDigit, ReplacesTheDigitAtTheCaretAndStepsOverSeparators)
{
    struct Case
    {
        const char* text;
        int caret;
        const char* typed;
        const char* result; // empty: not taken
        int caretAfter;
    };
    const Case cases[] = {
        {"15.03.2008", 0, "2", "25.03.2008", 1},
        {"15.03.2008", 1, "7", "17.03.2008", 3}, // the caret steps over the point
        {"15.03.2008", 2, "1", "15.13.2008", 4}, // at a separator: the next digit
        {"15.03.2008", 8, "1", "15.03.2018", 9},
        {"15.03.2008", 9, "9", "15.03.2009", 10},
        {"15.03.2008", 10, "1", "", 0}, // at the end: nothing to overtype
        {"15.03.2008", 3, "x", "", 0}, // not a digit
        {"15.03.2008", 3, "12", "", 0},
    };
    for (const Case& c : cases) {
        const auto result = screens::OvertypeDigit(QString::fromLatin1(c.text), c.caret, QString::fromLatin1(c.typed));
        SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.caret) + " " + c.typed);
        if (*c.result == '\0') {
            EXPECT_FALSE(result.has_value());
            continue;
        }
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->text, QString::fromLatin1(c.result));
        EXPECT_EQ(result->caret, c.caretAfter);
    }
}

TEST_F(WindowTest, PeriodFieldsShowTheWholeDateWhileEditedAndTakeDigitsAtTheCaret)
{
    ASSERT_TRUE(start());
    for (QDateEdit* field : {named<QDateEdit>(u"edtDateBegin"_s), named<QDateEdit>(u"edtDateEnd"_s)}) {
        SCOPED_TRACE(field->objectName().toStdString());
        const QRect place = field->geometry();
        field->setDate(QDate(2008, 12, 28));
        field->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(field->hasFocus());
        auto* edit = field->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(field->geometry(), place);
        EXPECT_EQ(place.width(), 80);
        // The text's room inside the field holds the whole date.
        const int textRoom = edit->contentsRect().width() - edit->textMargins().left() - edit->textMargins().right();
        EXPECT_GE(textRoom, edit->fontMetrics().horizontalAdvance(edit->text())) << edit->text().toStdString();

        // The caret before the year's last two digits: "10" makes 2010.
        edit->setCursorPosition(8);
        QTest::keyClicks(edit, QStringLiteral("10"));
        EXPECT_EQ(field->date(), QDate(2010, 12, 28));
        // A digit that would make no date changes nothing.
        edit->setCursorPosition(0);
        QTest::keyClick(edit, Qt::Key_4);
        EXPECT_EQ(field->date(), QDate(2010, 12, 28));
        // The day from its first digit on.
        edit->setCursorPosition(0);
        QTest::keyClicks(edit, QStringLiteral("05"));
        EXPECT_EQ(field->date(), QDate(2010, 12, 5));
    }
    // The "..." beside each field still opens its calendar.
    EXPECT_EQ(named<QPushButton>(u"btnDateBegin"_s)->geometry().left(), 160);
}

TEST(EditDateText, KeysOnATextBeingTyped)
{
    using screens::DateKey;
    struct Case
    {
        const char* text;
        int caret;
        int selectionStart;
        int selectionLength;
        DateKey key;
        const char* typed;
        const char* result; // nullptr: the key changes nothing
        int caretAfter;
    };
    const Case cases[] = {
        {"15.03.2008", 0, 0, 10, DateKey::Type, "0", "0", 1}, // a selection is replaced
        {"0", 1, 0, 0, DateKey::Type, "1", "01", 2},
        {"01", 2, 0, 0, DateKey::Type, ".", "01.", 3}, // the point where it belongs
        {"01.", 3, 0, 0, DateKey::Type, ".", nullptr, 0}, // a second one is not taken
        {"01.03.2008", 1, 0, 0, DateKey::Type, "1", "01.03.2008", 3}, // over a whole date: overtyped
        {"01.03.2008", 3, 0, 0, DateKey::Type, ".", nullptr, 0}, // after the point it already has
        {"01.03.2008", 2, 0, 0, DateKey::Type, ".", "01.03.2008", 3}, // steps over the point
        {"01.03.2008", 2, 0, 0, DateKey::Type, ",", "01.03.2008", 3}, // any separator is a point
        {"01.03.2008", 10, 0, 0, DateKey::Type, "1", nullptr, 0}, // no room
        {"01.0", 4, 0, 0, DateKey::Type, "x", nullptr, 0}, // a letter
        {"", 0, 0, 0, DateKey::Type, ".", nullptr, 0}, // a point cannot begin a date
        {"15.03.2008", 10, 0, 0, DateKey::Backspace, "", "15.03.200", 9},
        {"15.03.2008", 0, 0, 0, DateKey::Backspace, "", nullptr, 0},
        {"15.03.2008", 0, 0, 0, DateKey::Delete, "", "5.03.2008", 0},
        {"15.03.2008", 10, 0, 0, DateKey::Delete, "", nullptr, 0},
        {"15.03.2008", 3, 3, 2, DateKey::Delete, "", "15..2008", 3}, // the selection removed
        {"15.03.2008", 10, 0, 10, DateKey::Backspace, "", "", 0},
        {"15.03.2008", 4, 0, 0, DateKey::Paste, " 2026-10-01 ", "01.10.2026", 10}, // a whole date
        {"01.10.", 6, 0, 0, DateKey::Paste, "2026", "01.10.2026", 10},
        {"01.10.20", 8, 0, 0, DateKey::Paste, "2026", nullptr, 0}, // longer than a date
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.caret) + " " + c.typed);
        const auto result = screens::EditDateText(
            {QString::fromLatin1(c.text), c.caret, c.selectionStart, c.selectionLength}, c.key, QString::fromLatin1(c.typed));
        if (c.result == nullptr) {
            EXPECT_FALSE(result.has_value()) << result->text.toStdString();
            continue;
        }
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->text, QString::fromLatin1(c.result));
        EXPECT_EQ(result->caret, c.caretAfter);
    }
}

TEST(ReadTypedDate, TheFormsADateIsTypedIn)
{
    const std::pair<const char*, QDate> cases[] = {
        {"01.10.2026", QDate(2026, 10, 1)},
        {"1.9.2026", QDate(2026, 9, 1)},
        {"01/10/2026", QDate(2026, 10, 1)},
        {"1-10-2026", QDate(2026, 10, 1)},
        {" 01.10.2026 ", QDate(2026, 10, 1)},
        {"01102026", QDate(2026, 10, 1)},
        {"2026-10-01", QDate(2026, 10, 1)},
        {"29.02.2024", QDate(2024, 2, 29)},
        {"29.02.2026", QDate()}, // no such day
        {"31.13.2026", QDate()},
        {"01.10.26", QDate()}, // the year in full
        {"01.10", QDate()},
        {"", QDate()},
        {"1.10.2026г", QDate()},
    };
    for (const auto& [text, date] : cases) {
        SCOPED_TRACE(text);
        const auto read = screens::ReadTypedDate(QString::fromUtf8(text));
        EXPECT_EQ(read.value_or(QDate()), date);
    }
}

// The ways a user types into a period field, each from 15.03.2008 with the focus in the field,
// and the field left with Tab.
struct TypingCase
{
    const char* name;
    int caret; // -1: everything selected, as when the field is entered with Tab
    std::vector<const char*> steps; // text typed; "<BS>", "<DEL>", "<PASTE>" for those keys
    const char* clipboard;
    QDate date; // the field's date afterwards
    const char* shown;
    bool refused;
};

class PeriodFieldTyping : public WindowTest, public ::testing::WithParamInterface<TypingCase>
{
};

TEST_P(PeriodFieldTyping, TypesAsADateField)
{
    const TypingCase& c = GetParam();
    ASSERT_TRUE(start());
    auto* field = named<QDateEdit>(u"edtDateBegin"_s);
    auto* edit = field->findChild<QLineEdit*>();
    field->setDate(QDate(2008, 3, 15));
    field->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(field->hasFocus());
    if (c.caret < 0)
        field->selectAll();
    else
        edit->setCursorPosition(c.caret);
    QApplication::clipboard()->setText(QString::fromUtf8(c.clipboard));
    for (const char* step : c.steps) {
        const QLatin1StringView s(step);
        if (s == "<BS>"_L1)
            QTest::keyClick(field, Qt::Key_Backspace);
        else if (s == "<DEL>"_L1)
            QTest::keyClick(field, Qt::Key_Delete);
        else if (s == "<PASTE>"_L1)
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        else
            QTest::keyClicks(field, QString(s));
    }
    QTest::keyClick(field, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(field->date(), c.date);
    EXPECT_EQ(edit->text(), QString::fromUtf8(c.shown));
    EXPECT_EQ(state.periodStart.date(), c.date) << "the stored period follows the field";
    const QString log = named<QPlainTextEdit>(u"memLog"_s)->toPlainText();
    EXPECT_EQ(log.contains(screens::UnreadableDateMessage(QString::fromUtf8(c.shown))), c.refused) << log.toStdString();
    EXPECT_EQ(!field->toolTip().isEmpty(), c.refused);
    if (c.refused) {
        EXPECT_TRUE(field->hasFocus()) << "refused where it is, to be put right";
    }
}

INSTANTIATE_TEST_SUITE_P(WaysOfTyping, PeriodFieldTyping,
    ::testing::Values(
        TypingCase {"WithItsDotsOverTheSelection", -1, {"01.10.2026"}, "", QDate(2026, 10, 1), "01.10.2026", false},
        TypingCase {"WithItsDotsFromTheStart", 0, {"01.10.2026"}, "", QDate(2026, 10, 1), "01.10.2026", false},
        TypingCase {"DigitsAlone", -1, {"01102026"}, "", QDate(2026, 10, 1), "01.10.2026", false},
        TypingCase {"ShortDayAndMonth", -1, {"1.9.2026"}, "", QDate(2026, 9, 1), "01.09.2026", false},
        TypingCase {"OverADayThatPassesNoDate", 0, {"30.04"}, "", QDate(2008, 4, 30), "30.04.2008", false},
        TypingCase {"BackspaceOverTheYear", 10, {"<BS>", "<BS>", "<BS>", "<BS>", "2027"}, "", QDate(2027, 3, 15),
            "15.03.2027", false},
        TypingCase {"DeleteTheDay", 0, {"<DEL>", "<DEL>", "28"}, "", QDate(2008, 3, 28), "28.03.2008", false},
        TypingCase {"PasteOverTheSelection", -1, {"<PASTE>"}, "01.10.2026", QDate(2026, 10, 1), "01.10.2026", false},
        TypingCase {"PasteAnIsoDateAnywhere", 4, {"<PASTE>"}, "2026-10-01", QDate(2026, 10, 1), "01.10.2026", false},
        TypingCase {"NoSuchDayIsRefused", -1, {"31.02.2026"}, "", QDate(2008, 3, 15), "31.02.2026", true},
        TypingCase {"AHalfDateIsRefused", -1, {"01.10.20"}, "", QDate(2008, 3, 15), "01.10.20", true}),
    [](const ::testing::TestParamInfo<TypingCase>& info) { return std::string(info.param.name); });

TEST_F(WindowTest, AnUnreadablePeriodDateStopsTheRefreshAndLeavingTheFieldPutsTheDateBack)
{
    ASSERT_TRUE(start());
    auto* field = named<QDateEdit>(u"edtDateEnd"_s);
    auto* edit = field->findChild<QLineEdit*>();
    field->setDate(QDate(2008, 3, 15));
    field->setFocus();
    QApplication::processEvents();
    field->selectAll();
    QTest::keyClicks(field, u"45.10.2026"_s);
    const QString before = named<QPlainTextEdit>(u"memReport"_s)->toPlainText();
    named<QAction>(u"actRefresh"_s)->trigger();
    QApplication::processEvents();
    const QString message = screens::UnreadableDateMessage(u"45.10.2026"_s);
    EXPECT_TRUE(named<QPlainTextEdit>(u"memLog"_s)->toPlainText().contains(message));
    EXPECT_TRUE(recorded.messages.isEmpty()) << "said in the log and on the field, no box";
    EXPECT_EQ(edit->text(), u"45.10.2026"_s);
    EXPECT_EQ(state.periodEnd.date(), QDate(2008, 3, 15));
    EXPECT_EQ(named<QPlainTextEdit>(u"memReport"_s)->toPlainText(), before);
    // A typed date the refresh takes as it stands.
    field->selectAll();
    QTest::keyClicks(field, u"1.10.2026"_s);
    named<QAction>(u"actRefresh"_s)->trigger();
    QApplication::processEvents();
    EXPECT_EQ(state.periodEnd.date(), QDate(2026, 10, 1));
    EXPECT_EQ(edit->text(), u"01.10.2026"_s);
    EXPECT_TRUE(field->toolTip().isEmpty());
    // Leaving by a click elsewhere: the field shows its date again, and the log says what was refused.
    field->selectAll();
    QTest::keyClicks(field, u"1.13"_s);
    named<QWidget>(u"memReport"_s)->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(edit->text(), u"01.10.2026"_s);
    EXPECT_EQ(field->date(), QDate(2026, 10, 1));
    EXPECT_TRUE(
        named<QPlainTextEdit>(u"memLog"_s)->toPlainText().contains(screens::UnreadableDateMessage(u"1.13"_s)));
}

} // namespace
} // namespace apptest
