// The header's period fields while they are edited: the whole date stays in sight in the field's
// own place and width, and digits typed over a date replace it from the caret.

#include "window_fixture.h"

#include "screens/date_typing.h"

#include <QDateEdit>
#include <QLineEdit>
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

} // namespace
} // namespace apptest
