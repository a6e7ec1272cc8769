/*
 * Converts between scale percentages and pixels per inch (96 ppi is 100 %), picks a window's zoom
 * and font height, keeps a saved window rectangle on the desktop, checks a scale typed by the
 * user, and builds the registry key names under which window and toolbar layouts are stored. The
 * scale and ppi conversions go through Redondear. EscalaSistema and ValidarEscala both rely on
 * PpiAPorcentaje; the first applies the cap and the second checks the uncapped value.
 */
#include "EscalamientoReglasVlr.h"

#include <algorithm>
#include <cmath>

QString ClaveModulo;

namespace EscalaVlr {

int Redondear(double aValor)
{
    // The default floating-point rounding mode takes halves to the even neighbour.
    return static_cast<int>(std::nearbyint(aValor));
}

int PorcentajeAPpi(int aPorcentaje)
{
    // 150 × 0.96 = 144. Because 0.96 has no exact binary form, the product can land a hair off an
    // integer, and the rounding absorbs that.
    return Redondear(aPorcentaje * PpiPorPorcentaje);
}

int PpiAPorcentaje(int aPpi)
{
    // 110 ppi ÷ 0.96 = 114.58…, which gives 115.
    return Redondear(aPpi / PpiPorPorcentaje);
}

int EscalaSistema(int aPpi)
{
    // Only a cap is applied: a 240 ppi display gives 250, which becomes 175.
    return std::min(PpiAPorcentaje(aPpi), EscalaMaxima);
}

int ZoomEfectivo(bool aClaveExiste, qint32 aZoomGuardado, int aEscalaSistema)
{
    // A missing key, or a stored value of 0 or less, means no zoom was saved, so the system's
    // scale is used as it is.
    if (!aClaveExiste || aZoomGuardado <= 0)
        return aEscalaSistema;
    // A saved 125 on a 150 % system gives 150, so a window is never scaled below the system.
    return std::max<int>(aZoomGuardado, aEscalaSistema);
}

int AlturaFuente(int aPuntos, int aEscala)
{
    // 9 points at 100 % is exactly 12.5, which goes to the even 12 and is returned as -12; 8
    // points at 150 % is 16.67, which gives -17.
    const long double altura = static_cast<long double>(aPuntos) * aEscala / 72.0L;
    return -static_cast<int>(std::nearbyint(altura));
}

int TamanoLogico(int aPixeles, double aFactorEscala)
{
    // Pixels are divided by the factor: 300 at 1.5 stores 200, and TamanoEscalado takes 200 at 1.5
    // back to 300.
    return Redondear(aPixeles / aFactorEscala);
}

int TamanoEscalado(int aLogico, double aFactorEscala)
{
    return Redondear(aLogico * aFactorEscala);
}

QRect AjustarAlEscritorio(const QRect &aVentana, const QSize &aEscritorio)
{
    const int ancho = aEscritorio.width();
    const int alto = aEscritorio.height();
    int left = aVentana.x();
    int top = aVentana.y();
    int width = aVentana.width();
    int height = aVentana.height();
    // The position is reset before the width is cut. A window at x 100 that is 2000 wide on a 1920
    // desktop moves to 0 and is then cut to 1920.
    if (left < 0 || left + width > ancho)
        left = 0;
    if (top < 0 || top + height > alto)
        top = 0;
    if (left + width > ancho)
        width = ancho - left;
    if (top + height > alto)
        height = alto - top;
    return QRect(left, top, width, height);
}

QPoint CentroEscritorio(const QSize &aVentana, const QSize &aEscritorio)
{
    // Integer division is used, so a window larger than the desktop gets a negative position.
    return QPoint((aEscritorio.width() - aVentana.width()) / 2, (aEscritorio.height() - aVentana.height()) / 2);
}

TValidacionEscala ValidarEscala(const QString &aTexto, int aPpi, bool aValidarSistemaOperativo)
{
    TValidacionEscala resultado;
    bool ok = false;
    const int valor = aTexto.toInt(&ok, 10);
    // Text that is not a decimal integer returns with Valida and ConValor both false and no
    // message.
    if (!ok)
        return resultado;
    resultado.ConValor = true;
    resultado.Valor = valor;
    // Here the system's scale is not capped: a system beyond the maximum makes every value fail.
    const int sistema = PpiAPorcentaje(aPpi);
    if (aValidarSistemaOperativo) {
        if (sistema > EscalaMaxima)
            resultado.Valor = EscalaMaxima;
        resultado.Valida = true;
        return resultado;
    }
    // A value outside 100..175 fails silently, with no Mensaje.
    if (valor > EscalaMaxima || valor < EscalaMinima)
        return resultado;
    // A 150 % system rejects 125. On a 250 % system every value in range fails, and the message
    // shows the capped 175.
    if (sistema > valor) {
        resultado.Mensaje = QStringLiteral("No es posible indicar una escala menor a la escala del sistema operativo");
        if (sistema > EscalaMaxima)
            resultado.Mensaje += QStringLiteral(" o al valor máximo soportado por Velora");
        resultado.Mensaje += QStringLiteral(" (") + QString::number(EscalaSistema(aPpi)) + QStringLiteral("%).");
        return resultado;
    }
    resultado.Valida = true;
    return resultado;
}

QString ClaveVentana(qint32 aAnioVersion, const QString &aClaveModulo, const QString &aTitulo)
{
    return QStringLiteral("\\Software\\Velora\\") + QString::number(aAnioVersion) + QLatin1Char('\\') + aClaveModulo
        + QLatin1Char('\\') + aTitulo;
}

QString NombreBarra(int aIndice)
{
    switch (aIndice) {
    case 0:
        return QStringLiteral("Barra de menús");
    case 1:
        return QStringLiteral("Barra de herramientas");
    default:
        return QStringLiteral("Barra ") + QString::number(aIndice);
    }
}

} // namespace EscalaVlr
