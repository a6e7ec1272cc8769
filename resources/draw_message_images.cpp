// Draws the message-box images (64 x 64, transparent background) into the folder given
// on the command line: MSG_ERROR.png, MSG_WARNING.png, MSG_INFO.png.
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>
#include <functional>

namespace {

// Every coordinate below assumes a 64-pixel square whose centre is (32, 32).
constexpr int Size = 64;

QImage blankImage()
{
    QImage image(Size, Size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared to fully transparent before drawing.
    image.fill(Qt::transparent);
    return image;
}

// A soft shadow under the badge, so it reads on light and dark backgrounds alike.
void drawShadow(QPainter &p, const QPainterPath &shape)
{
    p.save();
    p.setPen(Qt::NoPen);
    // Three copies at alpha 22, grown by 7.5, 5 and 2.5 percent; where they overlap next to the
    // shape the shade builds up to three layers, while the outer rim gets only one.
    for (int i = 3; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 22));
        QPainterPath shadow = shape;
        QTransform t;
        // Scales about (32, 32) and then moves 2.5 pixels down: a point maps to (p - 32) * grow +
        // (32, 34.5), so the circle's top at y 3 lands near 3.3 for the largest copy.
        t.translate(32, 34.5);
        const qreal grow = 1.0 + i * 0.025;
        t.scale(grow, grow);
        t.translate(-32, -32);
        p.drawPath(t.map(shadow));
    }
    p.restore();
}

void drawBadge(QPainter &p, const QPainterPath &shape, const QColor &light, const QColor &dark,
               const QColor &edge)
{
    drawShadow(p, shape);
    const QRectF box = shape.boundingRect();
    // Vertical gradient from light at the shape's top to dark at its bottom.
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0.0, light);
    fill.setColorAt(1.0, dark);
    p.setBrush(fill);
    p.setPen(QPen(edge, 1.5));
    p.drawPath(shape);

    // A gloss on the upper half.
    QRadialGradient gloss(QPointF(box.center().x(), box.top() + box.height() * 0.2), box.width() * 0.55);
    gloss.setColorAt(0.0, QColor(255, 255, 255, 90));
    gloss.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(gloss);
    p.drawPath(shape);
}

QImage drawError()
{
    QImage image = blankImage();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    // Centred at y 31, one above the middle, leaving room for the shadow that drops below.
    circle.addEllipse(QPointF(32, 31), 28, 28);
    drawBadge(p, circle, QColor(0xf0, 0x5a, 0x4f), QColor(0xb4, 0x1c, 0x14), QColor(0x86, 0x14, 0x0e));
    p.setPen(QPen(Qt::white, 7.5, Qt::SolidLine, Qt::RoundCap));
    // Two diagonals crossing at the circle's centre (32, 31); round caps soften their ends.
    p.drawLine(QPointF(22, 21), QPointF(42, 41));
    p.drawLine(QPointF(42, 21), QPointF(22, 41));
    return image;
}

QImage drawWarning()
{
    QImage image = blankImage();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A triangle with rounded corners: the outline of a stroked triangle.
    QPainterPath triangle;
    triangle.moveTo(32, 8);
    triangle.lineTo(57, 53);
    triangle.lineTo(7, 53);
    triangle.closeSubpath();
    QPainterPathStroker stroker;
    stroker.setWidth(8);
    stroker.setJoinStyle(Qt::RoundJoin);
    // The 8-wide stroke reaches 4 pixels beyond every edge, with round joins; uniting it with the
    // triangle fills the inside, and simplified merges the overlaps into one outline.
    const QPainterPath rounded = stroker.createStroke(triangle).united(triangle).simplified();
    drawBadge(p, rounded, QColor(0xff, 0xd8, 0x4d), QColor(0xf0, 0x9a, 0x0a), QColor(0xb8, 0x74, 0x00));

    const QColor mark(0x3a, 0x2a, 0x00);
    p.setPen(Qt::NoPen);
    p.setBrush(mark);
    QPainterPath bar;
    // A bar narrowing from 7 wide at the top to 3.2 wide at the bottom, with curved ends.
    bar.moveTo(28.5, 22);
    bar.quadTo(32, 19, 35.5, 22);
    bar.lineTo(33.6, 40);
    bar.quadTo(32, 42, 30.4, 40);
    bar.closeSubpath();
    p.drawPath(bar);
    p.drawEllipse(QPointF(32, 47.5), 3.6, 3.6);
    return image;
}

QImage drawInfo()
{
    QImage image = blankImage();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QPointF(32, 31), 28, 28);
    drawBadge(p, circle, QColor(0x5c, 0xb3, 0xf5), QColor(0x17, 0x5f, 0xb0), QColor(0x0d, 0x47, 0x88));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(32, 17.5), 4.6, 4.6);
    // The stem with its serifs, joined into one outline so the overlaps leave no holes.
    auto rounded = [](const QRectF &aRect, qreal aRadius) {
        QPainterPath part;
        part.addRoundedRect(aRect, aRadius, aRadius);
        return part;
    };
    const QPainterPath stem = rounded(QRectF(28, 26, 8, 23), 2.5)
                                  .united(rounded(QRectF(24.5, 26, 9, 5), 2))
                                  .united(rounded(QRectF(24.5, 45, 15, 5), 2));
    p.drawPath(stem);
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    // Exit codes: 2 for wrong usage, 1 when the folder or an image cannot be written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // mkpath(".") creates the folder and any missing parents; a folder that already exists also
    // succeeds.
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    const std::pair<const char *, std::function<QImage()>> images[] = {
        {"MSG_ERROR", drawError},
        {"MSG_WARNING", drawWarning},
        {"MSG_INFO", drawInfo},
    };
    for (const auto &[name, draw] : images) {
        const QString path = folder.filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
        // The first failure stops the run; images already saved stay in place.
        if (!draw().save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
