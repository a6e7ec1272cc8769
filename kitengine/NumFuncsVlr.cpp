/*
 * Formats numbers for edits and reads typed numbers back. ADecimal turns a long double into
 * rounded decimal digits plus an exponent. TextoFijo, TextoExponente and TextoCeros lay those
 * digits out as text, and FormatearNumero chooses among them after rounding the value with
 * RedondearConPrecision. TextoAReal and TextoAEntero go the other way and accept only a strict
 * layout that uses the process's decimal separator, taken from FormatSettings.
 */
#include "NumFuncsVlr.h"

#include "FormatSettings.h"

#include <QChar>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

// A finite number as decimal digits: value = 0.Digitos × 10^Exponente. No leading or trailing
// zeros in Digitos; zero has none and is never negative.
struct TDecimal
{
    // NoNumero and Infinito carry no digits; of the two, only Infinito uses Negativo.
    enum TClase { Finito, NoNumero, Infinito };
    TClase Clase = Finito;
    bool Negativo = false;
    std::string Digitos;
    // The position of the decimal point: Digitos "123" with Exponente 2 is 0.123 × 10^2 = 12.3.
    int Exponente = 0;
};

// The value rounded to aPrecision significant digits and to aDecimales decimals, whichever keeps
// fewer, halves away from zero.
TDecimal ADecimal(long double aValor, int aPrecision, int aDecimales)
{
    TDecimal d;
    if (std::isnan(aValor)) {
        d.Clase = TDecimal::NoNumero;
        return d;
    }
    if (std::isinf(aValor)) {
        d.Clase = TDecimal::Infinito;
        d.Negativo = aValor < 0;
        return d;
    }
    if (aValor == 0)
        return d;

    // More digits than an extended real holds, so that the rounding below sees the true halves.
    constexpr int kCifras = 25;
    char buffer[64];
    // The magnitude is printed in scientific form with 25 significant digits; the sign is put back
    // only at the end.
    std::snprintf(buffer, sizeof buffer, "%.*Le", kCifras - 1, std::fabs(aValor));
    std::string cifras;
    const char *p = buffer;
    // Keeping only the digits drops the point, which leaves the 25 digits with an implied point
    // after the first.
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            cifras += *p;
    const int exponente10 = *p == 'e' ? std::atoi(p + 1) : 0;
    // "1.234e+02" means 1.234 × 10^2, which is 0.1234 × 10^3; hence the + 1.
    int exponente = exponente10 + 1;

    // Digits kept: the significant-digit limit, or the whole digits plus aDecimales, whichever is
    // smaller. For 1234.5678 with 18 and 2, exponente is 4 and 6 digits are kept; the seventh
    // digit, 7, rounds "123456" up to "123457", which is 1234.57.
    const int guardar = std::min(aPrecision, exponente + aDecimales);
    // A negative count means the value is below a tenth of the last kept place and can only round
    // to zero: 0.0004 at 2 decimals has exponente -3 and keeps -1.
    if (guardar < 0)
        return d;
    // Halves go away from zero, judged on the first dropped digit of the magnitude: 2.5 with no
    // decimals becomes 3, and -2.5 becomes -3. With none kept, 0.006 at 2 decimals becomes an
    // empty string that the carry below turns into "1" with exponente -1, which is 0.01.
    const bool subir = guardar < static_cast<int>(cifras.size()) && cifras[guardar] >= '5';
    cifras.resize(std::min<std::size_t>(guardar, cifras.size()));
    if (subir) {
        int i = static_cast<int>(cifras.size()) - 1;
        // The carry runs through nines: 0.999 at 2 decimals keeps "99", which turns to "00". A
        // leading 1 is then inserted and the exponent raised, giving 1.
        while (i >= 0 && cifras[i] == '9') {
            cifras[i] = '0';
            --i;
        }
        if (i >= 0) {
            ++cifras[i];
        } else {
            cifras.insert(cifras.begin(), '1');
            ++exponente;
        }
    }
    // Trailing zeros are dropped to keep the struct's form; if the rounding leaves no digits, the
    // result is an unsigned zero.
    while (!cifras.empty() && cifras.back() == '0')
        cifras.pop_back();
    if (cifras.empty())
        return d;
    d.Negativo = aValor < 0;
    d.Digitos = cifras;
    d.Exponente = exponente;
    return d;
}

QChar Decimal()
{
    return FormatSettings().DecimalSeparator;
}

// Scientific text of a number too long for its precision: "1.2346E5", "-1E20".
QString TextoExponente(const TDecimal &aNumero)
{
    QString texto;
    if (aNumero.Negativo)
        texto += u'-';
    // Digitos is not empty here. Zero has exponent 0, and its callers pass precisions of at least
    // 1, so zero never takes this path.
    texto += QChar(aNumero.Digitos[0]);
    if (aNumero.Digitos.size() > 1) {
        texto += Decimal();
        texto += QString::fromLatin1(aNumero.Digitos.data() + 1, static_cast<qsizetype>(aNumero.Digitos.size() - 1));
    }
    texto += u'E';
    // 0.12346 × 10^6 is 1.2346 × 10^5; hence the - 1.
    texto += QString::number(aNumero.Exponente - 1);
    return texto;
}

// Fixed-point text with aDecimales decimals and at most aPrecision significant digits (the rest
// written as zeros); a number with more whole digits than aPrecision comes out in scientific form.
QString TextoFijo(long double aValor, int aPrecision, int aDecimales, bool aMiles)
{
    const TDecimal numero = ADecimal(aValor, aPrecision, aDecimales);
    if (numero.Clase == TDecimal::NoNumero)
        return QStringLiteral("NAN");
    if (numero.Clase == TDecimal::Infinito)
        return numero.Negativo ? QStringLiteral("-INF") : QStringLiteral("INF");
    // Exponente counts the whole digits, and more of them than aPrecision cannot be written in
    // fixed point.
    if (numero.Exponente > aPrecision)
        return TextoExponente(numero);

    const auto cifra = [&numero](int aPosicion) -> QChar {
        // Position 0 is the first digit after "0." in 0.Digitos × 10^Exponente.
        const int i = aPosicion;
        // Positions beyond the kept digits read as zeros: Digitos "12" with Exponente 4 gives the
        // whole part "1200".
        return i >= 0 && i < static_cast<int>(numero.Digitos.size()) ? QChar(numero.Digitos[i]) : QChar(u'0');
    };
    QString entero;
    if (numero.Exponente <= 0) {
        entero = QStringLiteral("0");
    } else {
        for (int i = 0; i < numero.Exponente; ++i) {
            // A separator goes before each group of three, counting from the units. With 7 whole
            // digits it lands before positions 1 and 4, giving 1,234,567.
            if (aMiles && i > 0 && (numero.Exponente - i) % 3 == 0)
                entero += FormatSettings().ThousandSeparator;
            entero += cifra(i);
        }
    }
    QString texto;
    // Rounding that leaves nothing yields an unsigned zero, so -0.001 at 2 decimals prints as 0.00
    // without a minus.
    if (numero.Negativo)
        texto += u'-';
    texto += entero;
    if (aDecimales > 0) {
        texto += Decimal();
        for (int i = 0; i < aDecimales; ++i)
            texto += cifra(numero.Exponente + i);
    }
    return texto;
}

// The value zero-padded to aCifras whole figures, rounded to a whole number.
QString TextoCeros(long double aValor, int aCifras)
{
    const TDecimal numero = ADecimal(aValor, 18, 0);
    // NaN, infinities and numbers past 18 whole digits are left to TextoFijo, which writes them as
    // NAN, INF or in scientific form.
    if (numero.Clase != TDecimal::Finito || numero.Exponente > 18)
        return TextoFijo(aValor, 18, 0, false);
    QString digitos = numero.Digitos.empty() ? QString()
                                             : QString::fromLatin1(numero.Digitos.data(),
                                                                   static_cast<qsizetype>(numero.Digitos.size()));
    // The digits are padded to the whole-digit count: "12" with Exponente 4 becomes "1200". Zero's
    // empty digits stay empty here and become all zeros on the next line.
    digitos = digitos.leftJustified(std::max(numero.Exponente, 0), u'0');
    // The padding happens before the sign is added, so -5 in 4 figures is "-0005".
    QString texto = digitos.rightJustified(aCifras, u'0');
    if (numero.Negativo)
        texto.prepend(u'-');
    return texto;
}

// 10 to the power aExponente, exact for whole powers up to 10^27 (and their nearest inverse).
long double Potencia10(int aExponente)
{
    long double potencia = 1;
    for (int i = 0; i < std::abs(aExponente); ++i)
        potencia *= 10;
    return aExponente < 0 ? 1 / potencia : potencia;
}

bool TieneMayuscula(const QString &aTexto)
{
    return std::any_of(aTexto.begin(), aTexto.end(), [](QChar c) { return c.isUpper(); });
}

// Drops the zeros that end the decimals of a fixed-point text.
void QuitarCerosFinales(QString &aTexto)
{
    // Without a decimal separator, the zeros belong to the whole part and are kept: "1200" stays
    // "1200".
    if (!aTexto.contains(Decimal()))
        return;
    // Only zeros are removed; a separator left at the end is for the caller to drop.
    while (aTexto.endsWith(u'0'))
        aTexto.chop(1);
}

} // namespace

long double RedondearConPrecision(long double aValor, long double aPaso)
{
    // The magnitude is rounded and the sign is put back afterwards, so the rounding is symmetric
    // around zero.
    const long double q = std::fabs(aValor) / aPaso;
    // The round-up threshold sits a little under one half, so a fraction pushed just below .5 by
    // binary error still rounds up. For example, 2.675 at a step of 0.01 gives q = 267.4999…,
    // which becomes 268, so the result is 2.68.
    long double umbral = 0.499L;
    if (aPaso >= 0.0001L)
        umbral = 0.499999L;
    else if (aPaso >= 0.00001L)
        umbral = 0.4999L;
    long double entero = 0;
    const long double fraccion = std::modf(q, &entero);
    if (fraccion >= umbral)
        entero += 1;
    const int signo = aValor > 0 ? 1 : (aValor < 0 ? -1 : 0);
    // With NaN every comparison is false, so signo would be 0; the NaN is returned as it came
    // instead.
    if (std::isnan(aValor))
        return aValor;
    return signo * aPaso * entero;
}

int CompararConPrecision(long double a, long double b, long double aPaso)
{
    // The difference is rounded rather than each value. At a step of 0.000001, 1.0000004 and 1
    // give 0.4 steps, so they compare equal.
    const long double r = RedondearConPrecision(a - b, aPaso);
    return r > 0 ? 1 : (r < 0 ? -1 : 0);
}

QString FormatearNumero(bool aPresentacion, int aDigitos, int aDecimales, long double aValor, int aDecimalesMin,
                        const QString &aFormato)
{
    const int digitos = std::clamp(aDigitos, 1, 18);
    const int decimales = std::clamp(aDecimales, 0, 18);
    // paso is 10^-decimales: 2 decimals give 0.01.
    const long double paso = Potencia10(-decimales);
    // The value is rounded once, at its step, and every text below is built from this rounded
    // value.
    const long double valor = RedondearConPrecision(aValor, paso);
    const bool presentacion = aPresentacion && TieneMayuscula(aFormato);
    // Upper-casing lets the code letters below match in either case.
    const QString codigo = aFormato.toUpper();
    const auto contiene = [](const QString &aTexto, const char *aParte) {
        return aTexto.contains(QLatin1String(aParte));
    };

    if (presentacion) {
        // The largest value the digits hold: 5 digits with 2 decimals give 10^3 - 0.01 = 999.99.
        // Anything above it by more than 0.000001 is "Error".
        const long double limite = Potencia10(digitos - decimales) - paso;
        if (CompararConPrecision(valor, limite, 0.000001L) > 0)
            return QStringLiteral("Error");
        QString fijo = TextoFijo(valor, digitos, decimales, false);
        // Scientific or non-finite text cannot fit an edit, so it also becomes "Error".
        if (fijo.contains(u'E') || fijo.contains(u'e') || contiene(fijo, "NAN") || contiene(fijo, "INF"))
            return QStringLiteral("Error");
        // J ignores the decimals and aDecimalesMin: the value is rounded to a whole number and
        // zero-padded to digitos figures.
        if (codigo.contains(u'J'))
            return TextoCeros(valor, digitos);
        int n = 0;
        const qsizetype punto = fijo.indexOf(Decimal());
        if (punto >= 0) {
            QuitarCerosFinales(fijo);
            n = static_cast<int>(fijo.size() - punto - 1);
        }
        // n is the number of decimals the value really needs. 12.500 trims to "12.5" and counts 1;
        // n is then raised to aDecimalesMin and held to decimales, so a minimum of 2 shows
        // "12.50".
        n = std::min(std::max(n, aDecimalesMin), decimales);
        // C empties any value within 0.000001 of zero here; in the editing form below, only an
        // exact zero is emptied.
        if (codigo.contains(u'C') && CompararConPrecision(valor, 0, 0.000001L) == 0)
            return QString();
        // Thousands separators are used unless F is in the code, so "N" and "J" need no case of
        // their own here.
        return TextoFijo(valor, digitos, n, !codigo.contains(u'F'));
    }

    // With no decimals the precision is 18 whatever aDigitos says, so whole numbers are written in
    // full. With decimals, more whole digits than aDigitos produce scientific text.
    QString texto = TextoFijo(valor, decimales == 0 ? 18 : digitos, decimales, false);
    if (contiene(texto, "NAN") || contiene(texto, "INF"))
        return QString();
    // Decimals are trimmed only in fixed-point text: 12.50 becomes "12.5" and 3.00 becomes "3".
    // Scientific text is left whole.
    if (!texto.contains(u'E') && !texto.contains(u'e') && texto.contains(Decimal())) {
        QuitarCerosFinales(texto);
        if (texto.endsWith(Decimal()))
            texto.chop(1);
    }
    if (codigo.contains(u'C') && valor == 0)
        return QString();
    return texto;
}

namespace {

bool Blanco(QChar c)
{
    return c == u' ' || c == u'\t';
}

bool Digito(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

// "5." and ".5" are both read, since only one digit on either side of the separator is required.
// Text with no digits at all, such as "-" or ".", fails.
bool TextoAReal(const QString &aTexto, long double *aValor)
{
    qsizetype i = 0;
    qsizetype fin = aTexto.size();
    while (i < fin && Blanco(aTexto.at(i)))
        ++i;
    while (fin > i && Blanco(aTexto.at(fin - 1)))
        --fin;

    // Rebuilt in the C locale's own notation for strtold.
    std::string c;
    if (i < fin && (aTexto.at(i) == u'+' || aTexto.at(i) == u'-'))
        c += static_cast<char>(aTexto.at(i++).unicode());
    int cifras = 0;
    while (i < fin && Digito(aTexto.at(i))) {
        c += static_cast<char>(aTexto.at(i++).unicode());
        ++cifras;
    }
    // The process's separator is recognised and written as ".", which is what strtold expects in
    // the C locale.
    if (i < fin && aTexto.at(i) == Decimal()) {
        c += '.';
        ++i;
        while (i < fin && Digito(aTexto.at(i))) {
            c += static_cast<char>(aTexto.at(i++).unicode());
            ++cifras;
        }
    }
    if (cifras == 0)
        return false;
    if (i < fin && (aTexto.at(i) == u'E' || aTexto.at(i) == u'e')) {
        c += 'e';
        ++i;
        if (i < fin && (aTexto.at(i) == u'+' || aTexto.at(i) == u'-'))
            c += static_cast<char>(aTexto.at(i++).unicode());
        int exponente = 0;
        while (i < fin && Digito(aTexto.at(i))) {
            c += static_cast<char>(aTexto.at(i++).unicode());
            ++exponente;
        }
        // An "e" with no exponent digits fails, so "1e" is refused rather than read as 1.
        if (exponente == 0)
            return false;
    }
    // Anything left over, such as a thousands separator or a second decimal separator, fails the
    // whole text.
    if (i != fin)
        return false;

    errno = 0;
    const long double valor = std::strtold(c.c_str(), nullptr);
    // Overflow comes back as infinity with ERANGE and is refused. A value too small may also set
    // ERANGE, but it comes back finite and is accepted.
    if (errno == ERANGE && std::isinf(valor))
        return false;
    if (!std::isfinite(valor))
        return false;
    *aValor = valor;
    return true;
}

bool TextoAEntero(const QString &aTexto, qint64 *aValor)
{
    qsizetype inicio = 0;
    qsizetype fin = aTexto.size();
    while (inicio < fin && Blanco(aTexto.at(inicio)))
        ++inicio;
    while (fin > inicio && Blanco(aTexto.at(fin - 1)))
        --fin;
    const QString texto = aTexto.mid(inicio, fin - inicio);
    qsizetype i = 0;
    bool negativo = false;
    if (i < texto.size() && (texto.at(i) == u'+' || texto.at(i) == u'-'))
        negativo = texto.at(i++) == u'-';
    // An empty text or a lone sign has no digits and fails.
    if (i == texto.size())
        return false;
    // Gathered as a negative number, whose range reaches one further.
    qint64 valor = 0;
    constexpr qint64 kMinimo = std::numeric_limits<qint64>::min();
    for (; i < texto.size(); ++i) {
        if (!Digito(texto.at(i)))
            return false;
        const int cifra = texto.at(i).unicode() - u'0';
        // The check comes before the step so that valor * 10 - cifra never passes the minimum. For
        // the last digit of -9223372036854775808, valor is -922337203685477580, equal to (min + 8)
        // / 10, so it passes. A final 9 gives a bound of -922337203685477579 because division
        // truncates toward zero, so that digit fails.
        if (valor < (kMinimo + cifra) / 10)
            return false;
        valor = valor * 10 - cifra;
    }
    if (!negativo) {
        // The minimum has no positive counterpart, so "9223372036854775808" fails while
        // "-9223372036854775808" is read.
        if (valor == kMinimo)
            return false;
        valor = -valor;
    }
    *aValor = valor;
    return true;
}
