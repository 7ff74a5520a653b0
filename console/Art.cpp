/*
 * Paints every picture the console uses with QPainter onto transparent square pixmaps at run time.
 * Canvas supplies the empty square, Badge draws a shaded disc with an outline, and PaintMark draws
 * the banner mark. Every coordinate is a fraction of the side length s, so one drawing serves any
 * size. qbWindowIcon bundles the mark at four sizes, qbToolImage draws one 32 px picture per
 * TToolImage value, and qbAppImage draws a fixed 16 px form.
 */
#include "Art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

QPixmap Canvas(int size)
{
    // A new QPixmap's pixels are undefined, so the fill makes whatever the painters leave
    // untouched see-through.
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A round badge in a colour, shaded from top to bottom.
void Badge(QPainter& p, const QRectF& r, const QColor& colour)
{
    // The gradient runs from r's top edge to its bottom edge, so the shading follows r wherever it
    // sits.
    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    fill.setColorAt(0, colour.lighter(135));
    fill.setColorAt(1, colour.darker(115));
    // The outline scales with the disc: for the tool images' 28.16 px round it is about 0.88 px
    // wide.
    p.setPen(QPen(colour.darker(140), r.width() / 32.0));
    p.setBrush(fill);
    p.drawEllipse(r);
}

void PaintMark(QPainter& p, int size)
{
    const qreal s = size;
    // The tile is inset by 4% on each side; at 88 px that is a 3.52 px margin, an 80.96 px square
    // and 17.6 px corners.
    const QRectF tile(s * 0.04, s * 0.04, s * 0.92, s * 0.92);
    QLinearGradient fill(tile.topLeft(), tile.bottomRight());
    fill.setColorAt(0, QColor(0x3a, 0x8e, 0xe6));
    fill.setColorAt(1, QColor(0x1d, 0x4f, 0x9c));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(tile, s * 0.2, s * 0.2);
    // The "Q": a ring and a tail.
    p.setPen(QPen(Qt::white, s * 0.11, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The ring spans 0.22 to 0.74 across and 0.2 to 0.72 down, so the tail starting at (0.58, 0.6)
    // leaves it at the lower right.
    const QRectF ring(s * 0.22, s * 0.2, s * 0.52, s * 0.52);
    p.drawEllipse(ring);
    p.drawLine(QPointF(s * 0.58, s * 0.6), QPointF(s * 0.8, s * 0.8));
    // Inside the ring, the lines of a form.
    p.setPen(QPen(QColor(255, 255, 255, 200), s * 0.045, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(s * 0.37, s * 0.4), QPointF(s * 0.59, s * 0.4));
    p.drawLine(QPointF(s * 0.37, s * 0.5), QPointF(s * 0.52, s * 0.5));
}

}  // namespace

QIcon qbWindowIcon()
{
    QIcon icon;
    // QIcon keeps all four pixmaps and picks the closest one for each size it is asked to draw.
    for (int size : {16, 32, 48, 64}) icon.addPixmap(qbBannerPicture(size));
    return icon;
}

QPixmap qbBannerPicture(int size)
{
    QPixmap pixmap = Canvas(size);
    QPainter p(&pixmap);
    // Antialiasing keeps fractional coordinates smooth at 16 px as well as at large sizes.
    p.setRenderHint(QPainter::Antialiasing);
    PaintMark(p, size);
    return pixmap;
}

QIcon qbToolImage(TToolImage image)
{
    const int size = 32;
    const qreal s = size;
    QPixmap pixmap = Canvas(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A 6% inset gives 1.92 px of margin and a 28.16 px disc at size 32.
    const QRectF round(s * 0.06, s * 0.06, s * 0.88, s * 0.88);
    // No default branch, so a value outside the enumerators leaves the canvas transparent.
    switch (image) {
    case TToolImage::Start: {
        Badge(p, round, QColor(0x2e, 0xa0, 0x4b));
        QPainterPath play;
        // At s = 32 the triangle points right, through (12.8, 9.6), (23.04, 16) and (12.8, 22.4).
        play.moveTo(s * 0.4, s * 0.3);
        play.lineTo(s * 0.72, s * 0.5);
        play.lineTo(s * 0.4, s * 0.7);
        play.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPath(play);
        break;
    }
    case TToolImage::Stop:
        Badge(p, round, QColor(0xd6, 0x3b, 0x33));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // 0.33 + 0.34 / 2 = 0.5, so the square sits centred on the disc.
        p.drawRoundedRect(QRectF(s * 0.33, s * 0.33, s * 0.34, s * 0.34), s * 0.04, s * 0.04);
        break;
    case TToolImage::Trace: {
        // A log sheet with a magnifier over it.
        p.setPen(QPen(QColor(0x6b, 0x55, 0x1a), s / 32.0));
        p.setBrush(QColor(0xff, 0xe8, 0x9c));
        p.drawRoundedRect(QRectF(s * 0.12, s * 0.06, s * 0.58, s * 0.78), s * 0.06, s * 0.06);
        p.setPen(QPen(QColor(0x9a, 0x7b, 0x2a), s * 0.05, Qt::SolidLine, Qt::RoundCap));
        // Three text rules at 7.04, 10.88 and 14.72 px down the sheet.
        for (qreal y : {0.22, 0.34, 0.46}) p.drawLine(QPointF(s * 0.22, s * y), QPointF(s * 0.58, s * y));
        p.setPen(QPen(QColor(0x33, 0x33, 0x33), s * 0.08, Qt::SolidLine, Qt::RoundCap));
        // The handle is drawn before the lens, so the lens covers its inner end.
        p.drawLine(QPointF(s * 0.72, s * 0.74), QPointF(s * 0.9, s * 0.92));
        p.setBrush(QColor(0xd9, 0xee, 0xff, 220));
        p.setPen(QPen(QColor(0x33, 0x33, 0x33), s * 0.07));
        p.drawEllipse(QRectF(s * 0.42, s * 0.44, s * 0.36, s * 0.36));
        break;
    }
    case TToolImage::Clear: {
        // An eraser sweeping a line away.
        p.setPen(QPen(QColor(0x8a, 0x8f, 0x98), s * 0.05, Qt::SolidLine, Qt::RoundCap));
        // The baseline is drawn before the transform, so it stays level.
        p.drawLine(QPointF(s * 0.08, s * 0.9), QPointF(s * 0.92, s * 0.9));
        // The origin moves to the centre and the drawing turns 35 degrees against the clock, so
        // the rectangles below are given relative to the centre; they meet at x = 0.06 s.
        p.translate(s * 0.5, s * 0.5);
        p.rotate(-35);
        p.setPen(QPen(QColor(0x55, 0x3a, 0x6e), s / 32.0));
        p.setBrush(QColor(0xe5, 0x6b, 0x8f));
        p.drawRoundedRect(QRectF(-s * 0.36, -s * 0.18, s * 0.42, s * 0.36), s * 0.05, s * 0.05);
        p.setBrush(QColor(0x7d, 0xa7, 0xe8));
        p.drawRoundedRect(QRectF(s * 0.06, -s * 0.18, s * 0.3, s * 0.36), s * 0.05, s * 0.05);
        break;
    }
    case TToolImage::Database: {
        // A cylinder of three discs.
        const QColor body(0x4a, 0x6f, 0xa5);
        const qreal left = s * 0.18, width = s * 0.64, disc = s * 0.2;
        p.setPen(QPen(body.darker(150), s / 32.0));
        // The bottom disc is drawn first (i = 2, top at 17.92 px), so each higher disc paints over
        // the one below; the brush lightens from 100 to 115 to 130.
        for (int i = 2; i >= 0; --i) {
            const qreal top = s * 0.12 + i * s * 0.22;
            p.setBrush(body.lighter(100 + 15 * (2 - i)));
            p.drawRect(QRectF(left, top + disc / 2, width, s * 0.22));
            p.drawEllipse(QRectF(left, top + s * 0.22, width, disc));
            p.setPen(Qt::NoPen);
            // The same rectangle, redrawn without a pen and inset 1 px each side at s = 32, hides
            // the outline's horizontal edges and the upper half of the bottom ellipse's outline,
            // leaving only the sides.
            p.drawRect(QRectF(left + s / 32.0, top + disc / 2, width - s / 16.0, s * 0.22));
            p.setPen(QPen(body.darker(150), s / 32.0));
            p.setBrush(body.lighter(140));
            p.drawEllipse(QRectF(left, top, width, disc));
        }
        break;
    }
    case TToolImage::ProjectPage: {
        // A globe: the project's page on the web.
        Badge(p, round, QColor(0x1f, 0x8f, 0xa8));
        p.setPen(QPen(QColor(255, 255, 255, 220), s * 0.05));
        p.setBrush(Qt::NoBrush);
        // The narrow ellipse is the meridian; the lines that follow draw the axis and the
        // parallels.
        p.drawEllipse(QRectF(s * 0.34, s * 0.06, s * 0.32, s * 0.88));
        p.drawLine(QPointF(s * 0.5, s * 0.06), QPointF(s * 0.5, s * 0.94));
        p.drawLine(QPointF(s * 0.06, s * 0.5), QPointF(s * 0.94, s * 0.5));
        p.drawLine(QPointF(s * 0.14, s * 0.3), QPointF(s * 0.86, s * 0.3));
        p.drawLine(QPointF(s * 0.14, s * 0.7), QPointF(s * 0.86, s * 0.7));
        break;
    }
    }
    // Painting ends before the pixmap is wrapped, so the icon holds the finished picture.
    p.end();
    return QIcon(pixmap);
}

QIcon qbAppImage()
{
    const qreal s = 16;
    QPixmap pixmap = Canvas(16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A small form: title bar and two fields.
    p.setPen(QPen(QColor(0x1d, 0x4f, 0x9c), 1));
    p.setBrush(Qt::white);
    // With a 1 px pen, half-pixel edges put the outline on pixel centres, so it lands sharp.
    p.drawRoundedRect(QRectF(1.5, 2.5, s - 3, s - 4), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3a, 0x8e, 0xe6));
    // A 3 px title bar inside the frame, then two fields 8 and 5 px long.
    p.drawRect(QRectF(2, 3, s - 4, 3));
    p.setBrush(QColor(0x9c, 0xb8, 0xdc));
    p.drawRect(QRectF(4, 8, 8, 1.5));
    p.drawRect(QRectF(4, 11, 5, 1.5));
    p.end();
    return QIcon(pixmap);
}
