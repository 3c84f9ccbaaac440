// The splash, the about text with its shortened path, and Qt's Russian button captions.

#include "app/about_form.h"
#include "app/program.h"
#include "app/shorten_path.h"
#include "app/splash_form.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// One row of the table: a text length, the limit and the pieces expected to remain. In the
// shortened rows the tail is maxLength / 2 and the head one less, so 42 gives 20 and 21, and 11
// gives 4 and 5.
struct ShortenCase
{
    int length; // of the text
    int maxLength;
    int head; // characters kept from the start; -1: the text stays whole
    int tail;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe the parameter, so it
// has to stay in the namespace of ShortenCase.
void PrintTo(const ShortenCase& c, std::ostream* out)
{
    *out << c.length << " of " << c.maxLength;
}

class ShortenPathTable : public ::testing::TestWithParam<ShortenCase>
{
};

TEST_P(ShortenPathTable, KeepsTheHeadAndTailAroundTwoPoints)
{
    const ShortenCase& c = GetParam();
    QString text;
    for (int i = 0; i < c.length; ++i) {
        // Runs through 32 different letters in turn, so a cut that is off by a few characters
        // gives a different text and not an identical run of one letter.
        text += QChar(u'а' + i % 32);
    }
    const QString result = app::ShortenPath(text, c.maxLength);
    // A negative head marks the rows where the text must come back unchanged; the pieces are not
    // looked at then.
    if (c.head < 0) {
        EXPECT_EQ(result, text);
        return;
    }
    EXPECT_EQ(result, text.left(c.head) + QStringLiteral("..") + text.right(c.tail));
    EXPECT_EQ(result.size(), c.head + 2 + c.tail);
}

// Covers both sides of the limit. With 43 characters, 20 + 2 + 21 is 43 again: two characters give
// way to two points and the length stays. An odd limit such as 11 is met exactly, 4 + 2 + 5. With
// limit 3 nothing is left of the head.
INSTANTIATE_TEST_SUITE_P(Table, ShortenPathTable,
    ::testing::Values(ShortenCase {0, 42, -1, 0}, ShortenCase {41, 42, -1, 0},
        ShortenCase {42, 42, -1, 0}, // exactly 42 stays whole
        ShortenCase {43, 42, 20, 21}, // 43 characters in all, not 42
        ShortenCase {60, 42, 20, 21}, ShortenCase {200, 42, 20, 21}, ShortenCase {20, 11, 4, 5},
        ShortenCase {10, 3, 0, 1}));

// Checks the text line by line, then repeats the last line with a folder too long to be shown
// whole.
TEST(AboutText, FiveLinesWithTheBaseFolderBetweenQuotationMarks)
{
    const QString shortBase = QStringLiteral("/home/user/rulmo/base"); // at most 42: whole
    const QStringList lines = app::AboutForm::aboutText(shortBase).split(QLatin1Char('\n'));
    // Must hold before the lines are indexed.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("Программа для учета расходов на автомобиль"));
    EXPECT_EQ(lines[1], QStringLiteral("Редактор DBF таблиц: OpenOffice 2.0.4"));
    EXPECT_EQ(lines[2], QStringLiteral("Тип доступа к данным: ODBC ( файловый источник )"));
    EXPECT_EQ(lines[3], QString());
    EXPECT_EQ(lines[4], QStringLiteral("Путь к БД: \"/home/user/rulmo/base\""));

    const QString longBase = QStringLiteral("/home/пользователь/документы/машина/rulmo/base"); // 46
    // Guards the test data: with a folder of 42 characters or fewer nothing would be shortened,
    // and the expectation below would be wrong.
    ASSERT_GT(longBase.size(), 42);
    EXPECT_EQ(app::AboutForm::aboutText(longBase).split(QLatin1Char('\n')).at(4),
        QStringLiteral("Путь к БД: \"") + longBase.left(20) + QStringLiteral("..") + longBase.right(21)
            + QStringLiteral("\""));
}

// Examines the dialog without showing it; the size, captions and default button are already set by
// the constructor.
TEST(AboutForm, ShowsTheTitleWithTwoSpacesAndAnOkButton)
{
    app::AboutForm about(QStringLiteral("rulmo v0.0.3.1"), QStringLiteral("/base"), nullptr);
    EXPECT_EQ(about.windowTitle(), QStringLiteral("О программе"));
    EXPECT_EQ(about.size(), QSize(460, 302));
    EXPECT_EQ(about.lblAppName->text(), QStringLiteral("rulmo v0.0.3.1  "));
    EXPECT_TRUE(about.memText->isReadOnly());
    EXPECT_EQ(about.BitBtn1->text(), QStringLiteral("&ОК"));
    EXPECT_TRUE(about.BitBtn1->isDefault());
    // The result of a new dialog is Rejected, so Accepted afterwards proves that the button is
    // connected, even though the dialog was never run.
    about.BitBtn1->click();
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

// Tests the fit in two ways: the document's own line count, and the measured width of each line
// against the visible area.
TEST(AboutForm, EachLineStaysOneLine)
{
    // The longest base folder the box shows: 43 characters after shortening, wide letters.
    app::AboutForm about(QStringLiteral("rulmo v0.0.3.1"), QStringLiteral("/ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ/base"), nullptr);
    // Shown first so that the text is laid out at the final width before lines are counted.
    about.show();
    QPlainTextEdit* memText = about.memText;
    EXPECT_EQ(memText->document()->blockCount(), 5);
    EXPECT_EQ(memText->document()->lineCount(), 5); // no block wraps onto a second line
    const QFontMetrics metrics(memText->font());
    // Measures with the editor's own font. A failure prints the line that is too wide.
    for (const QString& line : memText->toPlainText().split(QLatin1Char('\n')))
        EXPECT_LE(metrics.horizontalAdvance(line), memText->viewport()->width()) << line.toStdString();
    EXPECT_EQ(memText->geometry(), QRect(8, 48, 446, 210));
}

// Builds the splash twice, with the real picture folder and with an empty one. A missing picture
// leaves the image blank but must not stop the splash or its version label.
TEST(SplashForm, ShowsTheVersionAndThePictureOfTheProgramFolder)
{
    app::SplashForm splash(QStringLiteral(RULMO_SOURCE_DIR "/assets"));
    EXPECT_EQ(splash.lblVersion->text(), QStringLiteral("v0.0.3.1"));
    EXPECT_EQ(splash.size(), QSize(479, 229));
    EXPECT_EQ(splash.lblVersion->geometry(), QRect(360, 8, 112, 14));
    // alignment() also carries the vertical flag, so the horizontal one is tested by mask and not
    // by equality.
    EXPECT_TRUE(splash.lblVersion->alignment() & Qt::AlignRight);
    EXPECT_FALSE(splash.Image1->pixmap().isNull());

    QTemporaryDir empty;
    app::SplashForm withoutPicture(empty.path());
    EXPECT_TRUE(withoutPicture.Image1->pixmap().isNull());
    EXPECT_EQ(withoutPicture.lblVersion->text(), QStringLiteral("v0.0.3.1"));
}

TEST(Translations, StandardButtonsReadInRussian)
{
    // Comes before the message box is made, because the captions are translated when the buttons
    // are created.
    ASSERT_TRUE(app::installTranslations(*QCoreApplication::instance()));
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // The ampersand marks the keyboard shortcut and its place in the word is of no interest here,
    // so it is removed before comparing.
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Да"));
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("Нет"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Отмена"));
}

} // namespace
