// The number routine of the typed edit on any value, digits, decimals, minimum and code: the
// editing form reads back as the rounded value, the display form is "Error" exactly when the value
// does not fit, and otherwise reads back with the decimals and separators it promises.
//
// Input: one byte of flags (1 display form, 2 decimal comma and thousands point, 4 the value as
// the 10 bytes of an extended real), one byte each for digits, decimals and minimum decimals
// (byte % 24 - 2), then either the raw value followed by the code, or "value|code" as text.
#include "FormatSettings.h"
#include "FuzzSupport.h"
#include "NumFuncsVlr.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

long double Potencia10(int aExponente)
{
    long double potencia = 1;
    for (int i = 0; i < std::abs(aExponente); ++i)
        potencia *= 10;
    return aExponente < 0 ? 1 / potencia : potencia;
}

QString Describir(bool aPresentacion, int aDigitos, int aDecimales, long double aValor, int aMinimo,
                  const QString &aCodigo, const QString &aResultado)
{
    char valor[64];
    std::snprintf(valor, sizeof valor, "%.21Lg", aValor);
    return QStringLiteral("FormatearNumero(%1, %2, %3, %4, %5, %6) = %7")
        .arg(aPresentacion)
        .arg(aDigitos)
        .arg(aDecimales)
        .arg(QString::fromLatin1(valor))
        .arg(aMinimo)
        .arg(shown(aCodigo), shown(aResultado));
}

void Comprobar(bool aPresentacion, int aDigitos, int aDecimales, long double aValor, int aMinimo, const QString &aCodigo)
{
    const QString resultado = FormatearNumero(aPresentacion, aDigitos, aDecimales, aValor, aMinimo, aCodigo);
    const auto detalle = [&] {
        return Describir(aPresentacion, aDigitos, aDecimales, aValor, aMinimo, aCodigo, resultado);
    };
    // The same call gives the same text.
    FUZZ_CHECK(resultado == FormatearNumero(aPresentacion, aDigitos, aDecimales, aValor, aMinimo, aCodigo), detalle());

    const int d = std::clamp(aDigitos, 1, 18);
    const int e = std::clamp(aDecimales, 0, 18);
    const long double paso = Potencia10(-e);
    const long double redondeado = RedondearConPrecision(aValor, paso);
    const QString codigo = aCodigo.toUpper();
    const bool presentacion = aPresentacion && std::any_of(aCodigo.begin(), aCodigo.end(), [](QChar c) {
        return c.isUpper();
    });
    const QChar punto = FormatSettings().DecimalSeparator;
    const QChar miles = FormatSettings().ThousandSeparator;
    FUZZ_CHECK(resultado.size() <= 64, detalle());

    if (!presentacion) {
        if (!std::isfinite(redondeado) || (codigo.contains(u'C') && redondeado == 0)) {
            FUZZ_CHECK(resultado.isEmpty(), detalle());
            return;
        }
        // What the edit reads back when the user leaves it unchanged (short of the largest reals,
        // whose rounded digits may lie past the range).
        if (std::fabs(redondeado) > 1e4900L)
            return;
        long double leido = 0;
        FUZZ_CHECK(TextoAReal(resultado, &leido), detalle());
        const int precision = e == 0 ? 18 : d;
        const long double tolerancia = paso / 2 + std::fabs(redondeado) * Potencia10(1 - precision) + 1e-300L;
        FUZZ_CHECK(std::fabs(leido - redondeado) <= tolerancia * 1.000001L, detalle());
        FUZZ_CHECK(!resultado.contains(miles), detalle());
        if (resultado.contains(punto) && !resultado.contains(u'E')) {
            FUZZ_CHECK(!resultado.endsWith(u'0') && !resultado.endsWith(punto), detalle());
        }
        FUZZ_CHECK(resultado != QStringLiteral("-0"), detalle());
        return;
    }

    // "Error" exactly when the value does not fit: larger than the digits allow, not a number, or
    // negative with more whole digits than the digits. Values within rounding of a bound may go
    // either way.
    const long double limite = Potencia10(d - e) - paso;
    const long double margen = std::fabs(limite) * 1e-17L;
    const bool cabe = std::isfinite(redondeado) && redondeado <= limite - margen
        && -redondeado < (Potencia10(d) - 0.5L) * (1 - 1e-15L);
    const bool noCabe = !std::isfinite(redondeado) || redondeado > limite + margen + 1e-6L
        || -redondeado >= Potencia10(d) * (1 + 1e-15L);
    if (resultado == QStringLiteral("Error")) {
        FUZZ_CHECK(!cabe, detalle());
        return;
    }
    FUZZ_CHECK(!noCabe, detalle());

    if (resultado.isEmpty()) {
        FUZZ_CHECK(codigo.contains(u'C') && !codigo.contains(u'J') && std::fabs(redondeado) < 0.0000005L, detalle());
        return;
    }

    QString cifras = resultado;
    const bool negativo = cifras.startsWith(u'-');
    if (negativo)
        cifras.remove(0, 1);
    FUZZ_CHECK(!negativo || redondeado < 0, detalle());

    if (codigo.contains(u'J')) {
        FUZZ_CHECK(cifras.size() >= d, detalle());
        for (QChar c : cifras)
            FUZZ_CHECK(c >= u'0' && c <= u'9', detalle());
        long double leido = 0;
        FUZZ_CHECK(TextoAReal(resultado, &leido), detalle());
        FUZZ_CHECK(std::fabs(leido - redondeado) <= 0.5L + std::fabs(redondeado) * 1e-17L, detalle());
        return;
    }

    // Whole part grouped by three (unless "F"), then the decimals.
    const qsizetype coma = cifras.indexOf(punto);
    const QString entero = coma < 0 ? cifras : cifras.left(coma);
    const QString decimales = coma < 0 ? QString() : cifras.mid(coma + 1);
    const int n = static_cast<int>(decimales.size());
    FUZZ_CHECK(n <= e && n >= std::min(std::max(aMinimo, 0), e), detalle());
    FUZZ_CHECK(coma < 0 || n > 0, detalle());
    QString soloCifras;
    for (qsizetype i = 0; i < entero.size(); ++i) {
        const qsizetype desdeElFinal = entero.size() - i;
        if (!codigo.contains(u'F') && desdeElFinal % 4 == 0) {
            FUZZ_CHECK(entero.at(i) == miles, detalle());
            continue;
        }
        FUZZ_CHECK(entero.at(i) >= u'0' && entero.at(i) <= u'9', detalle());
        soloCifras += entero.at(i);
    }
    FUZZ_CHECK(!soloCifras.isEmpty() && (soloCifras.size() == 1 || soloCifras.front() != u'0'), detalle());
    long double leido = 0;
    FUZZ_CHECK(TextoAReal((negativo ? QStringLiteral("-") : QString()) + soloCifras
                              + (n > 0 ? QString(punto) + decimales : QString()),
                          &leido),
               detalle());
    const long double tolerancia = Potencia10(-n) / 2 + std::fabs(redondeado) * Potencia10(1 - d) + 1e-300L;
    FUZZ_CHECK(std::fabs(leido - redondeado) <= tolerancia * 1.000001L, detalle());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const uint8_t flags = data[0];
    const int digitos = data[1] % 24 - 2;
    const int decimales = data[2] % 24 - 2;
    const int minimo = data[3] % 24 - 2;
    data += 4;
    size -= 4;

    long double valor = 0;
    QString codigo;
    if (flags & 4) {
        if (size < 10)
            return 0;
        unsigned char bytes[sizeof(long double)] = {};
        std::memcpy(bytes, data, 10);
        std::memcpy(&valor, bytes, sizeof valor);
        codigo = textFromBytes(data + 10, std::min<size_t>(size - 10, 16));
    } else {
        const std::string texto(reinterpret_cast<const char *>(data), size);
        const std::size_t barra = texto.find('|');
        const std::string numero = texto.substr(0, std::min<std::size_t>(barra, 64));
        valor = std::strtold(numero.c_str(), nullptr);
        if (barra != std::string::npos)
            codigo = textFromBytes(data + barra + 1, std::min<size_t>(size - barra - 1, 16));
    }

    const TFormatSettings antes = FormatSettings();
    if (flags & 2) {
        FormatSettings().DecimalSeparator = u',';
        FormatSettings().ThousandSeparator = u'.';
    }
    Comprobar(flags & 1, digitos, decimales, valor, minimo, codigo);
    FormatSettings() = antes;
    return 0;
}
