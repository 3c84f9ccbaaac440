// drawicons OXYGEN_22x22_FOLDER OUTPUT_FOLDER [SHEET.png]
// Writes the sixteen 24 by 24 button pictures and splash.png of rulmo into OUTPUT_FOLDER:
// thirteen taken from the Oxygen icon theme (22 by 22, centred on a 24 by 24 transparent ground),
// three drawn here (fuel pump, odometer, car), and the splash picture, also drawn here.
// With SHEET.png it also writes every picture four times enlarged on one sheet, for a look.

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

#include <cstdio>
#include <functional>

namespace {

// A filled draw decides the source: main then calls it and ignores the oxygen path. An empty draw
// makes main load the file at that path.
struct Picture
{
    const char* file;
    const char* oxygen; // path under the 22x22 folder; empty when drawn here
    std::function<void(QPainter&)> draw;
};

// A new QImage holds undefined pixels, so the fill is needed before anything is painted with
// transparency. The premultiplied format is the one QPainter blends into fastest.
QImage blank(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Paints from back to front on a 24 by 24 grid: hose, body, display, base. The hose starts at x
// 15.5, exactly the body's right edge, so the body painted later covers its round end.
void fuelPump(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    // Hose and nozzle on the right.
    QPen hose(QColor(40, 40, 40), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(hose);
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(15.5, 8);
    path.cubicTo(21, 8, 21, 10, 21, 13);
    path.lineTo(21, 18);
    path.cubicTo(21, 20.5, 18, 20.5, 18, 18);
    path.lineTo(18, 14);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 40));
    p.drawRoundedRect(QRectF(19.6, 3.5, 3, 6), 1, 1);
    // Body.
    QLinearGradient body(2, 0, 16, 0);
    body.setColorAt(0, QColor(235, 70, 60));
    body.setColorAt(1, QColor(160, 25, 20));
    p.setPen(QPen(QColor(110, 15, 10), 1));
    p.setBrush(body);
    // With a pen 1 wide, edges at half coordinates fill whole pixels: the left line at 3.5 covers
    // 3 to 4, so it stays sharp at the original size.
    p.drawRoundedRect(QRectF(3.5, 2.5, 12, 19), 2, 2);
    // Display.
    QLinearGradient screen(0, 4, 0, 10);
    screen.setColorAt(0, QColor(250, 250, 250));
    screen.setColorAt(1, QColor(200, 215, 230));
    p.setPen(QPen(QColor(90, 10, 10), 0.8));
    p.setBrush(screen);
    p.drawRoundedRect(QRectF(5.5, 4.5, 8, 6), 1, 1);
    // Base.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 70, 70));
    p.drawRoundedRect(QRectF(2, 20.5, 15, 2.5), 1, 1);
}

void odometer(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(12, 13);
    // The focal point (9, 9) lies up and left of the centre, which puts the bright spot there. The
    // radius 11 reaches just past the drawn circle of 10.2.
    QRadialGradient face(centre, 11, QPointF(9, 9));
    face.setColorAt(0, QColor(255, 255, 255));
    face.setColorAt(1, QColor(200, 208, 220));
    p.setPen(QPen(QColor(50, 60, 80), 1.4));
    p.setBrush(face);
    p.drawEllipse(centre, 10.2, 10.2);
    // Scale marks over the upper three quarters.
    p.setPen(QPen(QColor(50, 60, 80), 1.1, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i <= 6; ++i) {
        // Seven marks, 45 degrees apart, run from 225 at the lower left over 90 at the top to -45
        // at the lower right. The sine is negated because y grows downwards in Qt.
        const double angle = qDegreesToRadians(225.0 - i * 45.0);
        const QPointF direction(qCos(angle), -qSin(angle));
        p.drawLine(centre + direction * 6.8, centre + direction * 8.8);
    }
    // The digit window of the distance counter.
    p.setPen(QPen(QColor(30, 30, 30), 0.8));
    p.setBrush(QColor(40, 40, 40));
    p.drawRect(QRectF(8, 16, 8, 3.2));
    p.setPen(QPen(QColor(255, 255, 255), 0.9));
    // Three short strokes at x 9.5, 12 and 14.5 stand for digits, as real ones would be unreadable
    // at this size.
    for (int i = 0; i < 3; ++i) {
        p.drawLine(QPointF(9.5 + i * 2.5, 16.8), QPointF(9.5 + i * 2.5, 18.4));
    }
    // Needle.
    const double angle = qDegreesToRadians(60.0);
    p.setPen(QPen(QColor(210, 30, 20), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre, centre + QPointF(qCos(angle), -qSin(angle)) * 7.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(50, 60, 80));
    p.drawEllipse(centre, 1.5, 1.5);
}

void car(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    // The outline runs from the lower left corner up over the bonnet line and roof to the lower
    // right, and closeSubpath draws the bottom edge. The car faces right, with the yellow light in
    // front and the red one behind.
    QPainterPath body;
    body.moveTo(1.5, 17);
    body.lineTo(1.5, 13.5);
    body.quadTo(1.5, 11.5, 4, 11.2);
    body.lineTo(6.5, 11);
    body.lineTo(9, 6.8);
    body.quadTo(9.6, 6, 10.8, 6);
    body.lineTo(16.5, 6);
    body.quadTo(17.6, 6, 18.3, 7);
    body.lineTo(20.5, 11);
    body.quadTo(22.5, 11.3, 22.5, 13.5);
    body.lineTo(22.5, 17);
    body.closeSubpath();
    QLinearGradient paint(0, 6, 0, 17);
    paint.setColorAt(0, QColor(95, 160, 230));
    paint.setColorAt(1, QColor(25, 80, 160));
    p.setPen(QPen(QColor(15, 50, 110), 1));
    p.setBrush(paint);
    p.drawPath(body);
    // Windows.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(225, 238, 250));
    QPolygonF front {{13.4, 7.2}, {16.3, 7.2}, {18.6, 10.8}, {13.4, 10.8}};
    QPolygonF back {{10.9, 7.2}, {12.6, 7.2}, {12.6, 10.8}, {8.3, 10.8}};
    p.drawPolygon(front);
    p.drawPolygon(back);
    // Lights.
    p.setBrush(QColor(255, 220, 90));
    p.drawRect(QRectF(20.8, 12.3, 1.4, 1.4));
    p.setBrush(QColor(230, 60, 50));
    p.drawRect(QRectF(1.8, 12.3, 1.2, 1.4));
    // Wheels.
    for (const double x : {6.5, 17.5}) {
        p.setPen(QPen(QColor(20, 20, 20), 0.8));
        p.setBrush(QColor(45, 45, 45));
        p.drawEllipse(QPointF(x, 17.5), 3.2, 3.2);
        p.setBrush(QColor(190, 190, 195));
        p.drawEllipse(QPointF(x, 17.5), 1.3, 1.3);
    }
}

// The splash: the program's name over a road, with the car, the pump and the gauge drawn large
// (the drawings are vectors on a 24 by 24 grid, so they scale without blur).
QImage splash()
{
    QImage image = blank(479, 229);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The two stops at 0.62 and 0.63 lie about two pixels apart, near y 142 and 144 of 229, so the
    // sky turns into road at an almost hard edge.
    QLinearGradient sky(0, 0, 0, 229);
    sky.setColorAt(0, QColor(232, 242, 252));
    sky.setColorAt(0.62, QColor(150, 195, 235));
    sky.setColorAt(0.63, QColor(70, 74, 82));
    sky.setColorAt(1, QColor(40, 42, 48));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 235, 235));
    // Dashes of 34 with gaps of 26. Starting at -10 cuts the first one at the left edge, so the
    // line seems to come from outside the picture.
    for (int x = -10; x < 479; x += 60) {
        p.drawRect(QRectF(x, 195, 34, 5));
    }
    // Moves first and scales second, so left and top are in splash pixels while the drawing keeps
    // its own grid. A size of 168 scales by 7. save and restore also undo the pen and brush each
    // drawing leaves behind.
    auto drawScaled = [&p](const std::function<void(QPainter&)>& draw, double left, double top, double size) {
        p.save();
        p.translate(left, top);
        p.scale(size / 24.0, size / 24.0);
        draw(p);
        p.restore();
    };
    drawScaled(car, 290, 62, 168);
    drawScaled(fuelPump, 26, 106, 64);
    drawScaled(odometer, 100, 106, 64);
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(54);
    title.setBold(true);
    p.setFont(title);
    // The half-transparent white copy goes first, two pixels right and down, so that the blue
    // title painted over it gets a light edge.
    p.setPen(QColor(255, 255, 255, 160));
    p.drawText(QPointF(28, 74), QStringLiteral("rulmo"));
    p.setPen(QColor(25, 70, 140));
    p.drawText(QPointF(26, 72), QStringLiteral("rulmo"));
    QFont line(QStringLiteral("DejaVu Sans"));
    line.setPixelSize(15);
    p.setFont(line);
    p.setPen(QColor(30, 45, 70));
    p.drawText(QPointF(28, 98), QStringLiteral("Учет расходов на автомобиль"));
    return image;
}

// Only shrinks, never enlarges. A 22 by 22 icon keeps its pixels and lands at (1, 1); one of 48 by
// 32 becomes 24 by 16 and lands at (0, 4).
QImage padded(const QImage& source)
{
    QImage image = blank(24, 24);
    QPainter p(&image);
    const QImage scaled = source.width() > 24 || source.height() > 24
        ? source.scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        : source;
    p.drawImage(QPointF((24 - scaled.width()) / 2.0, (24 - scaled.height()) / 2.0), scaled);
    return image;
}

QImage drawn(const std::function<void(QPainter&)>& draw)
{
    QImage image = blank(24, 24);
    QPainter p(&image);
    draw(p);
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    // Must exist before splash() uses fonts. It also takes Qt's own options, such as -platform,
    // out of argc and argv, so the check below counts only the arguments meant for this tool.
    QGuiApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: drawicons OXYGEN_22x22_FOLDER OUTPUT_FOLDER [SHEET.png]\n");
        return 2;
    }
    const QString oxygen = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    // The order here is the order on the sheet, whose width is fixed for sixteen pictures; a new
    // entry needs the 16 there raised as well.
    const std::vector<Picture> pictures = {
        {"fuel.png", "", fuelPump},
        {"run.png", "", odometer},
        {"pay.png", "status/wallet-open.png", {}},
        {"report.png", "actions/view-calendar-list.png", {}},
        {"diagramm.png", "apps/kchart.png", {}},
        {"about.png", "actions/help-about.png", {}},
        {"exit.png", "actions/application-exit.png", {}},
        {"place.png", "actions/flag-red.png", {}},
        {"place_type.png", "actions/tag.png", {}},
        {"work.png", "actions/configure.png", {}},
        {"work_type.png", "actions/view-list-details.png", {}},
        {"pack_tables.png", "apps/utilities-file-archiver.png", {}},
        {"help.png", "actions/help-contents.png", {}},
        {"trans.png", "", car},
        {"refresh.png", "actions/view-refresh.png", {}},
        {"clear_base.png", "actions/trash-empty.png", {}},
    };
    QList<QImage> made;
    // Stops at the first picture that cannot be read or written and returns 1; files saved before
    // that stay in place.
    for (const Picture& picture : pictures) {
        QImage image;
        if (picture.draw) {
            image = drawn(picture.draw);
        } else {
            const QImage source(oxygen + QLatin1Char('/') + QLatin1String(picture.oxygen));
            if (source.isNull()) {
                std::fprintf(stderr, "drawicons: cannot read %s\n", picture.oxygen);
                return 1;
            }
            image = padded(source.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
        // save takes the format from the file's ending and does not make folders, so the output
        // folder must already exist.
        if (!image.save(output + QLatin1Char('/') + QLatin1String(picture.file))) {
            std::fprintf(stderr, "drawicons: cannot write %s\n", picture.file);
            return 1;
        }
        made.append(image);
    }
    const QImage splashPicture = splash();
    if (!splashPicture.save(output + QStringLiteral("/splash.png"))) {
        std::fprintf(stderr, "drawicons: cannot write splash.png\n");
        return 1;
    }
    if (argc > 3) {
        // Each picture gets a column of 104: 96 for four times 24, and 8 of space on its left. The
        // last one starts at 8 + 15 * 104 = 1568 and ends exactly at the sheet's edge, 1664.
        QImage sheet(16 * 104, 110, QImage::Format_ARGB32_Premultiplied);
        sheet.fill(QColor(236, 236, 236));
        QPainter p(&sheet);
        for (int i = 0; i < made.size(); ++i) {
            // scaled() without a mode does no smoothing, so each original pixel shows as a clear 4
            // by 4 block.
            p.drawImage(QRect(8 + i * 104, 4, 96, 96), made[i].scaled(96, 96));
        }
        sheet.save(QString::fromLocal8Bit(argv[3]));
    }
    return 0;
}
