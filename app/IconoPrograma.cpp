#include "IconoPrograma.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

QIcon IconoPrograma()
{
    QSvgRenderer dibujo(QStringLiteral(":/kornexa/kornexa.svg"));
    QIcon icono;
    if (!dibujo.isValid())
        return icono;
    // The sizes window lists and title bars draw; larger ones come from the desktop entry's icon
    // theme, and each pixel here is drawn at start-up and sent to the display with the window.
    for (const int lado : {16, 24, 32, 48, 64}) {
        QImage imagen(lado, lado, QImage::Format_ARGB32_Premultiplied);
        imagen.fill(Qt::transparent);
        QPainter pintor(&imagen);
        dibujo.render(&pintor);
        pintor.end();
        icono.addPixmap(QPixmap::fromImage(imagen));
    }
    return icono;
}
