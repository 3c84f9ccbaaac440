/*
 * Lays out a fixed-size dialog with an icon, a title, a read-only text and one button, all placed
 * by pixel coordinates rather than by a layout. The constructor does the whole job: it takes the
 * text from the static aboutText, picks a font in which each line fits the box, and centres the
 * dialog over its owner's window. The child widgets belong to the dialog as their parent, so the
 * pointers are not deleted by hand.
 */
#include "app/about_form.h"

#include "app/font_height.h"
#include "app/shorten_path.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace app {

AboutForm::AboutForm(const QString& applicationTitle, const QString& baseFolder, QWidget* owner)
    : QDialog(owner,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("О программе"));
    setFixedSize(460, 302);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(8, 8, 32, 32);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));

    lblAppName = new QLabel(this);
    lblAppName->setObjectName(QStringLiteral("lblAppName"));
    lblAppName->setGeometry(48, 8, 400, 32);
    lblAppName->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont titleFont = lblAppName->font();
    titleFont.setBold(true);
    titleFont.setItalic(true);
    lblAppName->setFont(fontWithHeight(titleFont, 19));
    lblAppName->setText(applicationTitle + QStringLiteral("  "));

    memText = new QPlainTextEdit(this);
    memText->setObjectName(QStringLiteral("memText"));
    memText->setGeometry(8, 48, 446, 210);
    memText->setReadOnly(true);
    memText->setLineWrapMode(QPlainTextEdit::NoWrap);
    memText->setPlainText(aboutText(baseFolder));
    // Each of the five lines stays one line: where the longest would not fit in height 20 (a long
    // base folder, a wide system font), the text is set a little smaller.
    const QStringList lines = memText->toPlainText().split(QLatin1Char('\n'));
    // Width left for text: the box less its frame and the document margin on both sides, and 4
    // pixels to spare. With a frame of 1 and a margin of 4 that is 446 - 2 - 8 - 4 = 432.
    const int room = memText->width() - 2 * memText->frameWidth()
        - 2 * static_cast<int>(std::ceil(memText->document()->documentMargin())) - 4;
    QFont textFont = fontWithHeight(memText->font(), 20);
    // Tries heights 20 down to 9 and stops at the first that fits. When none does, the font stays
    // at height 9 and the long line is reached by scrolling sideways, since wrapping is off.
    for (int height = 20; height > 8; --height) {
        textFont = fontWithHeight(memText->font(), height);
        const QFontMetrics metrics(textFont);
        const bool fits = std::all_of(lines.begin(), lines.end(),
            [&](const QString& line) { return metrics.horizontalAdvance(line) <= room; });
        if (fits)
            break;
    }
    memText->setFont(textFont);

    BitBtn1 = new QPushButton(QStringLiteral("&ОК"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(376, 264, 76, 36);
    BitBtn1->setDefault(true);
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    if (owner != nullptr) {
        const QWidget* window = owner->window();
        // Both centres are halves of a rectangle, so their difference is the dialog's top left
        // corner; this needs the fixed size set above. An 800 by 600 window at (100, 100) has its
        // centre at (499, 399), the dialog's own is (229, 150), and the dialog goes to (270, 249).
        move(window->geometry().center() - rect().center());
    }
}

QString AboutForm::aboutText(const QString& baseFolder)
{
    // The empty string keeps a blank line before the path. The constructor splits the text at the
    // same line break to measure each line.
    return QStringList {
        QStringLiteral("Программа для учета расходов на автомобиль"),
        QStringLiteral("Редактор DBF таблиц: OpenOffice 2.0.4"),
        QStringLiteral("Тип доступа к данным: ODBC ( файловый источник )"),
        QString(),
        QStringLiteral("Путь к БД: ") + QLatin1Char('"') + ShortenPath(baseFolder, 42) + QLatin1Char('"'),
    }
        .join(QLatin1Char('\n'));
}

} // namespace app
