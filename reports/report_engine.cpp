/*
 * Turns a JSON page template and a set of named values into pages drawn by a painter, on paper or
 * in a PDF file. ReportTemplate reads and checks the template, ReportEngine asks for the values of
 * the variables found in it, and PreparedReport keeps both. layOut() then breaks the texts into
 * lines and gives each a page, and paintPage() draws one page from that result. Items with a page
 * number or page count are left out of layOut() and laid out while painting, as the count is known
 * only once the other texts are broken.
 */
#include "reports/report_engine.h"

#include "system/error.h"

#include <QDateTime>
#include <QFile>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextLayout>

#include <cmath>

namespace reports {

namespace {

constexpr const char* kFormatName = "rulmo-report-template";
constexpr int kFormatVersion = 1;
const QString kPageNumber = QStringLiteral("PAGE#");
const QString kTotalPages = QStringLiteral("TOTALPAGES");

const QRegularExpression& variablePattern()
{
    // "#" is allowed in a name for the sake of PAGE#. "[Trans]" captures "Trans", while "[1]" and
    // "[a b]" stay plain text.
    static const QRegularExpression pattern(QStringLiteral("\\[([A-Za-z_][A-Za-z0-9_#]*)\\]"));
    return pattern;
}

bool isPageVariable(const QString& name)
{
    return name == kPageNumber || name == kTotalPages;
}

[[noreturn]] void templateFault(const QString& path, const QString& fault)
{
    // Both arguments go in with one call, so a "%2" inside the path is not mistaken for the place
    // of the fault text.
    throw rulmo::FileError(QStringLiteral("Файл \"%1\" не является шаблоном отчета: %2").arg(path, fault));
}

double number(const QJsonObject& object, const char* key, double fallback, const QString& path)
{
    // Only an absent key takes the fallback: a null or a number in quotes is there but is no
    // number, and is refused.
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined())
        return fallback;
    if (!value.isDouble())
        templateFault(path, QStringLiteral("значение \"%1\" должно быть числом").arg(QLatin1String(key)));
    return value.toDouble();
}

Qt::Alignment parseAlignment(const QString& text, const QString& path)
{
    if (text.isEmpty() || text == QLatin1String("left"))
        return Qt::AlignLeft;
    if (text == QLatin1String("center"))
        return Qt::AlignHCenter;
    if (text == QLatin1String("right"))
        return Qt::AlignRight;
    if (text == QLatin1String("justify"))
        return Qt::AlignJustify;
    templateFault(path, QStringLiteral("неизвестное выравнивание \"%1\"").arg(text));
}

TemplateItem parseItem(const QJsonObject& object, const QString& path)
{
    TemplateItem item;
    const QString type = object.value(QLatin1String("type")).toString();
    if (type == QLatin1String("text")) {
        item.kind = TemplateItem::Kind::Text;
        item.rect = QRectF(number(object, "x", 0, path), number(object, "y", 0, path), number(object, "width", 0, path),
            number(object, "height", 0, path));
        // The width breaks the lines and the height limits them, so a text needs both; a line item
        // skips this test because a horizontal rule has no height.
        if (item.rect.width() <= 0 || item.rect.height() <= 0)
            templateFault(path, QStringLiteral("у текста нет размеров"));
        item.text = object.value(QLatin1String("text")).toString();
        const QJsonObject font = object.value(QLatin1String("font")).toObject();
        item.fontFamily = font.value(QLatin1String("family")).toString();
        item.fontSize = number(font, "size", 10.0, path);
        if (item.fontSize <= 0)
            templateFault(path, QStringLiteral("размер шрифта должен быть больше нуля"));
        item.bold = font.value(QLatin1String("bold")).toBool(false);
        item.italic = font.value(QLatin1String("italic")).toBool(false);
        item.alignment = parseAlignment(object.value(QLatin1String("align")).toString(), path) | Qt::AlignTop;
        item.wrap = object.value(QLatin1String("wrap")).toBool(true);
        const QString overflow = object.value(QLatin1String("overflow")).toString(QStringLiteral("clip"));
        if (overflow != QLatin1String("clip") && overflow != QLatin1String("next-page"))
            templateFault(path, QStringLiteral("неизвестный способ переноса \"%1\"").arg(overflow));
        item.continueOnNextPages = overflow == QLatin1String("next-page");
    } else if (type == QLatin1String("line")) {
        item.kind = TemplateItem::Kind::Line;
        // The rectangle is a carrier for two end points and may have a negative size. A line from
        // (180, 10) to (0, 10) gets the width -180, and its corners are still the two ends when it
        // is drawn, so it must not be normalised.
        item.rect = QRectF(QPointF(number(object, "x1", 0, path), number(object, "y1", 0, path)),
            QPointF(number(object, "x2", 0, path), number(object, "y2", 0, path)));
        item.lineWidth = number(object, "width", 0.3, path);
    } else {
        templateFault(path, QStringLiteral("неизвестный элемент \"%1\"").arg(type));
    }
    item.everyPage = object.value(QLatin1String("every_page")).toBool(false);
    return item;
}

// Every device lays the report out at this one resolution and paints it scaled, so the preview,
// the printer and the PDF file break pages and lines in the same places.
constexpr int kLayoutDpi = 600;

const QPaintDevice& layoutDevice()
{
    // One pixel is enough, since the image serves for its resolution. 600 / 0.0254 rounds to 23622
    // dots per metre, which reads back as 600 dpi. It is static because each Layout keeps its
    // address.
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        const int dotsPerMeter = static_cast<int>(std::lround(kLayoutDpi / 0.0254));
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return device;
}

// A blank between two digits is a digit group's (the money format's "1 600,75"): it never breaks.
QString keepDigitGroupsTogether(QString text)
{
    // The lookarounds match the blank without its digits, so in "1 2 3" the digit 2 can serve both
    // blanks. One character replaces one, so text positions stay valid; a searched text must go
    // through here too, or its blanks would not match.
    static const QRegularExpression groupBlank(QStringLiteral("(?<=\\d) (?=\\d)"));
    return text.replace(groupBlank, QString(QChar(0x00A0)));
}

// TextWidthMm() and layOutText() both take their font from here, so a width measured beforehand is
// the width painted. Hinting is off because it would fit glyph widths to one device's pixels, and
// the layout is painted scaled to others.
QFont itemFont(const TemplateItem& item)
{
    QFont font;
    if (!item.fontFamily.isEmpty())
        font.setFamily(item.fontFamily);
    font.setPointSizeF(item.fontSize);
    font.setBold(item.bold);
    font.setItalic(item.italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Tab positions of a text layout count in pixels of 96 per inch, whatever the device.
QList<QTextOption::Tab> tabsOf(const std::vector<TabStop>& stops)
{
    QList<QTextOption::Tab> tabs;
    // A stop at 50.8 mm becomes 50.8 / 25.4 * 96 = 192.
    for (const TabStop& stop : stops)
        tabs.append(QTextOption::Tab(stop.position / 25.4 * 96.0, stop.right ? QTextOption::RightTab : QTextOption::LeftTab));
    return tabs;
}

QSizeF paperSizeMm(const ReportTemplate& reportTemplate)
{
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
    return reportTemplate.landscape ? a4.transposed() : a4;
}

QPageLayout pageLayoutOf(const ReportTemplate& reportTemplate)
{
    // The margins are zero because layOut() already counts the template's margins into its origin;
    // given here as well, they could shift the page twice.
    return QPageLayout(QPageSize(QPageSize::A4),
        reportTemplate.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
        QPageLayout::Millimeter);
}

QString replacePageVariables(QString text, int page, int pageCount)
{
    text.replace(QLatin1Char('[') + kPageNumber + QLatin1Char(']'), QString::number(page + 1));
    text.replace(QLatin1Char('[') + kTotalPages + QLatin1Char(']'), QString::number(pageCount));
    return text;
}

} // namespace

double TextWidthMm(const QString& text, const QString& fontFamily, double fontSize, bool bold)
{
    TemplateItem item;
    item.fontFamily = fontFamily;
    item.fontSize = fontSize;
    item.bold = bold;
    const QFontMetricsF metrics(itemFont(item), &layoutDevice());
    return metrics.horizontalAdvance(keepDigitGroupsTogether(text)) / (kLayoutDpi / 25.4);
}

ReportTemplate ReportTemplate::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw rulmo::FileError(QStringLiteral("Не удается открыть файл \"%1\": %2").arg(path, file.errorString()));
    const QByteArray content = file.readAll();
    // readAll() reports no failure itself; without this test a file read in part would be blamed
    // for bad JSON.
    if (file.error() != QFileDevice::NoError)
        throw rulmo::FileError(QStringLiteral("Не удается прочитать файл \"%1\": %2").arg(path, file.errorString()));
    return parse(content, path);
}

ReportTemplate ReportTemplate::parse(const QByteArray& content, const QString& path)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    if (error.error != QJsonParseError::NoError)
        templateFault(path, QStringLiteral("%1 (позиция %2)").arg(error.errorString()).arg(error.offset));
    const QJsonObject root = document.object();
    if (root.value(QLatin1String("format")).toString() != QLatin1String(kFormatName))
        templateFault(path, QStringLiteral("нет метки формата \"%1\"").arg(QLatin1String(kFormatName)));
    if (root.value(QLatin1String("version")).toInt() != kFormatVersion)
        templateFault(path,
            QStringLiteral("версия формата %1 не поддерживается")
                .arg(root.value(QLatin1String("version")).toVariant().toString()));

    ReportTemplate result;
    result.path = path;
    result.title = root.value(QLatin1String("title")).toString();
    const QJsonObject page = root.value(QLatin1String("page")).toObject();
    const QString size = page.value(QLatin1String("size")).toString(QStringLiteral("A4"));
    if (size != QLatin1String("A4"))
        templateFault(path, QStringLiteral("размер страницы \"%1\" не поддерживается").arg(size));
    const QString orientation = page.value(QLatin1String("orientation")).toString(QStringLiteral("portrait"));
    if (orientation != QLatin1String("portrait") && orientation != QLatin1String("landscape"))
        templateFault(path, QStringLiteral("неизвестная ориентация \"%1\"").arg(orientation));
    result.landscape = orientation == QLatin1String("landscape");
    const QJsonObject margins = page.value(QLatin1String("margins")).toObject();
    result.margins = QMarginsF(number(margins, "left", 20, path), number(margins, "top", 15, path),
        number(margins, "right", 15, path), number(margins, "bottom", 15, path));
    // Needs `landscape` set above, since it swaps the paper's sides. With the default margins an
    // upright A4 page keeps 210 - 20 - 15 = 175 mm by 297 - 15 - 15 = 267 mm; margins that leave
    // exactly nothing are refused too.
    const QSizeF paper = paperSizeMm(result);
    if (result.margins.left() < 0 || result.margins.top() < 0 || result.margins.right() < 0
        || result.margins.bottom() < 0 || result.margins.left() + result.margins.right() >= paper.width()
        || result.margins.top() + result.margins.bottom() >= paper.height())
        templateFault(path, QStringLiteral("поля страницы не оставляют места"));

    const QJsonValue items = root.value(QLatin1String("items"));
    if (!items.isArray())
        templateFault(path, QStringLiteral("нет списка элементов \"items\""));
    for (const QJsonValue& value : items.toArray()) {
        if (!value.isObject())
            templateFault(path, QStringLiteral("элемент страницы должен быть объектом"));
        result.items.push_back(parseItem(value.toObject(), path));
    }
    return result;
}

QStringList TemplateVariables(const ReportTemplate& reportTemplate)
{
    // Each name once, in the order of first use, so prepareReport() asks for a value a single time
    // however often it is printed. Page variables are left out: replacePageVariables() fills them
    // in.
    QStringList names;
    for (const TemplateItem& item : reportTemplate.items) {
        if (item.kind != TemplateItem::Kind::Text)
            continue;
        auto matches = variablePattern().globalMatch(item.text);
        while (matches.hasNext()) {
            const QString name = matches.next().captured(1);
            if (!isPageVariable(name) && !names.contains(name))
                names.append(name);
        }
    }
    return names;
}

PreparedReport::PreparedReport(ReportTemplate reportTemplate, QHash<QString, QString> values)
    : m_template(std::move(reportTemplate))
    , m_values(std::move(values))
{
}

QString PreparedReport::itemText(const TemplateItem& item) const
{
    // Values are put in once and never searched for variables again: a report text may hold brackets.
    QString result;
    qsizetype from = 0;
    auto matches = variablePattern().globalMatch(item.text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString name = match.captured(1);
        // `from` stays where it is, so the page variable is copied with the next piece. In
        // "[PAGE#] / [DATE]" the match of DATE copies "[PAGE#] / " from position 0 and then adds
        // the date.
        if (isPageVariable(name))
            continue;
        result += item.text.mid(from, match.capturedStart() - from);
        result += m_values.value(name);
        from = match.capturedEnd();
    }
    result += item.text.mid(from);
    return result;
}

// One laid-out text item: its paragraphs, and for each line the page and place it goes to.
struct PreparedReport::Placed
{
    int item = 0;
    int paragraph = 0;
    int line = 0;
    int page = 0;
    QPointF offset; // device pixels: where the paragraph's layout is drawn for this line
};

// What one layOut() call found, handed back to the counting, searching and painting methods. Its
// indices follow the items of the report that made it, so it must not be used with another report.
struct PreparedReport::Layout
{
    double pxPerMm = 1.0;
    QPointF origin; // device pixels of the printable area's corner
    int pageCount = 1;
    // Empty for line items and for page-dependent texts, so that an index here equals the index in
    // the template.
    std::vector<std::vector<std::unique_ptr<QTextLayout>>> paragraphs; // per item
    std::vector<Placed> lines;
    std::vector<bool> pageDependent; // per item: holds [PAGE#] or [TOTALPAGES]
    const QPaintDevice* device = nullptr;
};

namespace {

std::vector<std::unique_ptr<QTextLayout>> layOutText(
    const QString& text, const TemplateItem& item, const QPaintDevice& device, double widthPx)
{
    std::vector<std::unique_ptr<QTextLayout>> paragraphs;
    const QFont font = itemFont(item);
    QTextOption option(item.alignment & Qt::AlignHorizontal_Mask);
    option.setWrapMode(item.wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    QString normalised = keepDigitGroupsTogether(text);
    // The pair must go first: with lone "\r" replaced before it, one "\r\n" would become two line
    // ends.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Empty parts are kept, so a blank line remains a paragraph and p still matches its entry in
    // paragraphTabs.
    const QStringList lines = normalised.split(QLatin1Char('\n'));
    for (qsizetype p = 0; p < lines.size(); ++p) {
        const QString& paragraphText = lines[p];
        auto layout = std::make_unique<QTextLayout>(paragraphText, font, &device);
        QTextOption paragraphOption = option;
        if (static_cast<std::size_t>(p) < item.paragraphTabs.size())
            paragraphOption.setTabs(tabsOf(item.paragraphTabs[static_cast<std::size_t>(p)]));
        layout->setTextOption(paragraphOption);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        double y = 0;
        for (;;) {
            QTextLine line = layout->createLine();
            if (!line.isValid())
                break;
            // Set for unwrapped text as well, because centring and right alignment need a width to
            // work against.
            line.setLineWidth(widthPx);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout->endLayout();
        paragraphs.push_back(std::move(layout));
    }
    return paragraphs;
}

} // namespace

std::shared_ptr<PreparedReport::Layout> PreparedReport::layOut() const
{
    const QPaintDevice& device = layoutDevice();
    auto layout = std::make_shared<Layout>();
    layout->device = &device;
    layout->pxPerMm = device.logicalDpiX() / 25.4;
    const double pxPerMmY = device.logicalDpiY() / 25.4;
    layout->origin = QPointF(m_template.margins.left() * layout->pxPerMm, m_template.margins.top() * pxPerMmY);
    layout->paragraphs.resize(m_template.items.size());
    layout->pageDependent.resize(m_template.items.size());

    int lastPage = 0;
    for (std::size_t index = 0; index < m_template.items.size(); ++index) {
        const TemplateItem& item = m_template.items[index];
        if (item.kind != TemplateItem::Kind::Text)
            continue;
        const QString text = itemText(item);
        // Neither the number nor the count is known yet, and the text's width may differ from page
        // to page, so such an item adds no lines and no pages here.
        if (text.contains(QLatin1Char('[') + kPageNumber + QLatin1Char(']'))
            || text.contains(QLatin1Char('[') + kTotalPages + QLatin1Char(']'))) {
            layout->pageDependent[index] = true; // laid out when its page is painted
            continue;
        }
        const double left = layout->origin.x() + item.rect.left() * layout->pxPerMm;
        const double top = layout->origin.y() + item.rect.top() * pxPerMmY;
        const double bottom = layout->origin.y() + item.rect.bottom() * pxPerMmY;
        // A continued text starts at the top margin and ends at the same lower edge. A box at 40
        // mm with a height of 200 mm holds 200 mm on its first page and 240 mm on later ones.
        const double continuedTop = layout->origin.y();
        auto paragraphs = layOutText(text, item, device, item.rect.width() * layout->pxPerMm);

        int page = 0;
        double y = top;
        for (std::size_t p = 0; p < paragraphs.size(); ++p) {
            QTextLayout& paragraph = *paragraphs[p];
            for (int l = 0; l < paragraph.lineCount(); ++l) {
                const QTextLine line = paragraph.lineAt(l);
                // The half pixel absorbs rounding. The second condition lets a line taller than
                // its box stand at the top of it; otherwise it would be clipped away or pushed on,
                // leaving an empty page behind.
                if (y + line.height() > bottom + 0.5 && y > (page == 0 ? top : continuedTop)) {
                    // The break leaves this paragraph only, but y stays at the end of the full
                    // box, so the paragraphs after it stop at their first line as well, unless
                    // that is shorter and still fits.
                    if (!item.continueOnNextPages)
                        break; // clipped: the box is full
                    ++page;
                    y = continuedTop;
                }
                layout->lines.push_back(
                    Placed {static_cast<int>(index), static_cast<int>(p), l, page, QPointF(left, y - line.y())});
                y += line.height();
            }
        }
        lastPage = std::max(lastPage, page);
        layout->paragraphs[index] = std::move(paragraphs);
    }
    layout->pageCount = lastPage + 1;
    return layout;
}

int PreparedReport::pageCount(const Layout& layout) const
{
    return layout.pageCount;
}

std::vector<int> PreparedReport::pagesContaining(const Layout& layout, const QString& text) const
{
    std::vector<int> pages;
    if (text.isEmpty())
        return pages;
    const QString wanted = keepDigitGroupsTogether(text);
    auto addPage = [&pages](int page) {
        if (std::find(pages.begin(), pages.end(), page) == pages.end())
            pages.push_back(page);
    };
    for (const Placed& placed : layout.lines) {
        const QTextLine line
            = layout.paragraphs[static_cast<std::size_t>(placed.item)][static_cast<std::size_t>(placed.paragraph)]
                  ->lineAt(placed.line);
        const QString& paragraph
            = layout.paragraphs[static_cast<std::size_t>(placed.item)][static_cast<std::size_t>(placed.paragraph)]
                  ->text();
        if (!paragraph.mid(line.textStart(), line.textLength()).contains(wanted, Qt::CaseInsensitive))
            continue;
        if (m_template.items[static_cast<std::size_t>(placed.item)].everyPage) {
            for (int page = 0; page < layout.pageCount; ++page)
                addPage(page);
        } else {
            addPage(placed.page);
        }
    }
    // These texts have no placed lines, so each is rebuilt with the numbers of each page it stands
    // on: the first, or all of them for an every-page item.
    for (std::size_t index = 0; index < m_template.items.size(); ++index) {
        if (!layout.pageDependent[index])
            continue;
        const TemplateItem& item = m_template.items[index];
        const int last = item.everyPage ? layout.pageCount : 1;
        for (int page = 0; page < last; ++page) {
            if (keepDigitGroupsTogether(replacePageVariables(itemText(item), page, layout.pageCount))
                    .contains(wanted, Qt::CaseInsensitive))
                addPage(page);
        }
    }
    // The lines run item by item, so the pages come in mixed order: a long first item may give 2
    // before the second gives 0.
    std::sort(pages.begin(), pages.end());
    return pages;
}

namespace {

void highlightLine(
    QPainter& painter, const QTextLine& line, const QString& paragraph, const QPointF& offset, const QString& highlight)
{
    // An empty text would be found at 0 again and again, and the loop below would not end.
    if (highlight.isEmpty())
        return;
    const QString wanted = keepDigitGroupsTogether(highlight);
    const QString text = paragraph.mid(line.textStart(), line.textLength());
    for (qsizetype at = text.indexOf(wanted, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(wanted, at + wanted.size(), Qt::CaseInsensitive)) {
        const double x1 = line.cursorToX(static_cast<int>(line.textStart() + at));
        const double x2 = line.cursorToX(static_cast<int>(line.textStart() + at + wanted.size()));
        // Right-to-left text puts the end left of the start, hence min and abs. Callers draw the
        // text afterwards, so that the colour lies behind it.
        painter.fillRect(QRectF(offset.x() + std::min(x1, x2), offset.y() + line.y(), std::abs(x2 - x1), line.height()),
            QColor(255, 230, 0));
    }
}

} // namespace

QStringList PreparedReport::paintPage(QPainter& painter, const Layout& layout, int page, const QString& highlight) const
{
    // Returned to the caller: the page-dependent lines come first, then the placed ones, so the
    // order is not that of the page, and digit groups hold no-break blanks.
    QStringList drawn;
    const double pxPerMmY = layout.device->logicalDpiY() / 25.4;
    painter.save();
    const QPaintDevice* target = painter.device();
    // From here on coordinates are layout pixels. A target of 96 dpi is scaled by 96 / 600 = 0.16;
    // the PDF file, at 600 dpi, by 1.
    if (target && target->logicalDpiX() > 0 && target->logicalDpiY() > 0)
        painter.scale(static_cast<double>(target->logicalDpiX()) / layout.device->logicalDpiX(),
            static_cast<double>(target->logicalDpiY()) / layout.device->logicalDpiY());
    for (std::size_t index = 0; index < m_template.items.size(); ++index) {
        const TemplateItem& item = m_template.items[index];
        if (page > 0 && !item.everyPage)
            continue;
        const QRectF box(layout.origin.x() + item.rect.left() * layout.pxPerMm,
            layout.origin.y() + item.rect.top() * pxPerMmY, item.rect.width() * layout.pxPerMm,
            item.rect.height() * pxPerMmY);
        if (item.kind == TemplateItem::Kind::Line) {
            QPen pen(Qt::black);
            pen.setWidthF(std::max(1.0, item.lineWidth * layout.pxPerMm));
            painter.setPen(pen);
            painter.drawLine(box.topLeft(), box.bottomRight());
            continue;
        }
        if (!layout.pageDependent[index])
            continue; // drawn below, line by line
        const QString text = replacePageVariables(itemText(item), page, layout.pageCount);
        // Laid out anew for each page, since a longer number may break the line elsewhere. The
        // clip cuts what the box cannot hold.
        const auto paragraphs = layOutText(text, item, *layout.device, box.width());
        painter.save();
        painter.setClipRect(box);
        double y = box.top();
        for (const auto& paragraph : paragraphs) {
            for (int l = 0; l < paragraph->lineCount(); ++l) {
                const QTextLine line = paragraph->lineAt(l);
                highlightLine(painter, line, paragraph->text(), QPointF(box.left(), y), highlight);
                // A line that the clip cuts, wholly or in part, is not reported as drawn.
                if (y + line.y() + line.height() <= box.bottom() + 0.5)
                    drawn.append(paragraph->text().mid(line.textStart(), line.textLength()));
            }
            paragraph->draw(&painter, QPointF(box.left(), y));
            y += paragraph->boundingRect().height();
        }
        painter.restore();
    }
    painter.setPen(Qt::black);
    for (const Placed& placed : layout.lines) {
        // A footer or header item stands on every page, not only on the one it was laid out for.
        const bool everyPage = m_template.items[static_cast<std::size_t>(placed.item)].everyPage;
        if (placed.page != page && !(everyPage && placed.page == 0))
            continue;
        const QTextLayout& paragraph
            = *layout.paragraphs[static_cast<std::size_t>(placed.item)][static_cast<std::size_t>(placed.paragraph)];
        const QTextLine line = paragraph.lineAt(placed.line);
        highlightLine(painter, line, paragraph.text(), placed.offset, highlight);
        line.draw(&painter, placed.offset);
        drawn.append(paragraph.text().mid(line.textStart(), line.textLength()));
    }
    painter.restore();
    return drawn;
}

std::vector<QStringList> PreparedReport::print(QPagedPaintDevice& device, const QString& highlight) const
{
    std::vector<QStringList> pages;
    // With the full page the painter starts at the paper's corner, as the layout expects, and not
    // at the edge of the printer's printable area.
    if (auto* printer = dynamic_cast<QPrinter*>(&device))
        printer->setFullPage(true);
    // Must come before begin(), which fixes the first page's format.
    device.setPageLayout(pageLayoutOf(m_template));
    QPainter painter;
    if (!painter.begin(&device))
        throw rulmo::FileError(QStringLiteral("Не удается начать печать отчета"));
    const auto layout = layOut();
    for (int page = 0; page < layout->pageCount; ++page) {
        // begin() opens the first page itself, so a new page is asked for before each later one;
        // asking after each would end with a blank sheet.
        if (page > 0)
            device.newPage();
        pages.push_back(paintPage(painter, *layout, page, highlight));
    }
    painter.end();
    return pages;
}

std::vector<QStringList> PreparedReport::exportPdf(const QString& path) const
{
    std::vector<QStringList> pages;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw rulmo::FileError(QStringLiteral("Не удается записать файл \"%1\": %2").arg(path, file.errorString()));
    {
        // The block ends the writer's life before the file is checked and closed, since it writes
        // to the file.
        QPdfWriter writer(&file);
        writer.setResolution(600);
        writer.setCreator(QStringLiteral("rulmo"));
        writer.setTitle(m_template.title);
        pages = print(writer);
    }
    // QFile buffers its writes, so an error such as a full disk may show up only at the flush;
    // unchecked, a broken file would pass for a finished one.
    if (file.error() != QFileDevice::NoError || !file.flush())
        throw rulmo::FileError(QStringLiteral("Не удается записать файл \"%1\": %2").arg(path, file.errorString()));
    file.close();
    return pages;
}

void ReportEngine::loadFromFile(const QString& path)
{
    // load() throws before the assignment, so after a failure the engine still has its former
    // template.
    m_template = ReportTemplate::load(path);
    m_loaded = true;
}

PreparedReport ReportEngine::prepareReport() const
{
    // Read once, so that DATE and TIME belong to the same moment even around midnight.
    const QDateTime now = QDateTime::currentDateTime();
    QHash<QString, QString> values;
    for (const QString& name : TemplateVariables(m_template)) {
        QVariant value;
        if (name == QLatin1String("DATE"))
            value = QLocale().toString(now.date(), QLocale::ShortFormat);
        else if (name == QLatin1String("TIME"))
            value = QLocale().toString(now.time(), QLocale::ShortFormat);
        // Asked for DATE and TIME too, with the value already filled in, so the handler may keep
        // or replace it. A name nobody answers stays an invalid QVariant and prints as an empty
        // text.
        if (onGetValue)
            onGetValue(name, value);
        values.insert(name, value.toString());
    }
    // The prepared report gets its own copy of the template and the values, so a later
    // loadFromFile() leaves it unchanged.
    return PreparedReport(m_template, std::move(values));
}

} // namespace reports
