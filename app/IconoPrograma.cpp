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
    for (const int lado : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QImage imagen(lado, lado, QImage::Format_ARGB32_Premultiplied);
        imagen.fill(Qt::transparent);
        QPainter pintor(&imagen);
        dibujo.render(&pintor);
        pintor.end();
        icono.addPixmap(QPixmap::fromImage(imagen));
    }
    return icono;
}
