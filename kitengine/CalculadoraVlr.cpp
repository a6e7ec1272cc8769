/*
 * Implements the pocket calculator: the text conversion of numbers, the arithmetic engine, and the
 * key-by-key state of the calculator window. The shown number lives as text in FStrNum. Valor()
 * reads it with TextoANumero, and FormatoGeneral turns results back into text, so every value
 * passes through 15-significant-digit text. Tecla dispatches each key to one handler. The handlers
 * move the engine's operation through opSinOperacion, an arithmetic operation, opIgual and
 * opError, and GetResultado bounds and rounds every result with FueraDeRango and Redondear. The
 * handlers end by rebuilding the display with RefrescarPantalla, except where "Error" must stay
 * visible.
 */
#include "CalculadoraVlr.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// The number of significant digits FormatoGeneral writes; it is also the integer-digit count above
// which the fixed form gives way to exponent notation.
constexpr int DigitosSignificativos = 15;
// 2^63: integer parts from -2^63 up to (not including) 2^63 have a 64-bit text.
constexpr double Limite64 = 9223372036854775808.0;

bool esDigito(char aCaracter)
{
    return aCaracter >= '0' && aCaracter <= '9';
}

// The charconv routines never look at the C locale, which the application sets from the user's.
bool leerDouble(std::string_view aTexto, double &aValor)
{
    double valor = 0;
    // from_chars accepts no leading "+" and no blanks. The whole text must be consumed and the
    // value must be finite, so "1.5x" or a text that overflows yields false and leaves aValor
    // unchanged.
    const auto [fin, error] = std::from_chars(aTexto.data(), aTexto.data() + aTexto.size(), valor);
    if (error != std::errc() || fin != aTexto.data() + aTexto.size() || !std::isfinite(valor))
        return false;
    aValor = valor;
    return true;
}

} // namespace

QString FormatoGeneral(double aValor)
{
    if (std::isnan(aValor))
        return QStringLiteral("NAN");
    if (std::isinf(aValor))
        return aValor < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (aValor == 0)
        return QStringLiteral("0");

    // d.dddddddddddddde±x: the 15 significant digits, correctly rounded, and the exponent.
    char buffer[64];
    // A precision of 14 after the point gives 15 significant digits; for example, 123.45 becomes
    // "1.23450000000000e+02".
    const auto resultado =
        std::to_chars(buffer, buffer + sizeof buffer, aValor, std::chars_format::scientific, DigitosSignificativos - 1);
    std::string_view texto(buffer, static_cast<size_t>(resultado.ptr - buffer));
    const bool negativo = texto.front() == '-';
    if (negativo)
        texto.remove_prefix(1);
    const size_t posE = texto.find('e');
    // Collects the mantissa's digits without the point: the first digit, then everything between
    // index 2 and the "e". For 123.45 this is "12345" once the trailing zeros are dropped.
    std::string digitos(1, texto.front());
    digitos.append(texto.substr(2, posE - 2));
    // Trailing zeros are dropped but one digit always stays, so a mantissa of "1.00000000000000"
    // leaves "1".
    while (digitos.size() > 1 && digitos.back() == '0')
        digitos.pop_back();
    std::string_view exponenteTexto = texto.substr(posE + 1);
    const bool exponenteNegativo = exponenteTexto.front() == '-';
    // The sign after "e" is stripped because from_chars accepts no "+"; a minus sign is applied
    // afterwards.
    if (exponenteTexto.front() == '-' || exponenteTexto.front() == '+')
        exponenteTexto.remove_prefix(1);
    int exponente = 0;
    std::from_chars(exponenteTexto.data(), exponenteTexto.data() + exponenteTexto.size(), exponente);
    if (exponenteNegativo)
        exponente = -exponente;

    // Position of the decimal point counted from the first digit.
    const int punto = exponente + 1;
    std::string salida = negativo ? "-" : "";
    // Uses exponent notation when the integer part would exceed 15 digits or the first digit lies
    // more than three places after the point. For example, 1.5e20 has punto 21 and becomes
    // "1.5E20", and 1e-5 has punto -4 and becomes "1E-5", while 0.0001 (punto -3) stays fixed.
    if (punto > DigitosSignificativos || punto < -3) {
        salida += digitos.front();
        if (digitos.size() > 1) {
            salida += '.';
            salida.append(digitos, 1);
        }
        salida += 'E';
        if (exponente < 0)
            salida += '-';
        salida += std::to_string(std::abs(exponente));
    } else if (punto <= 0) {
        // For a value below 1, writes "0." and then -punto zeros before the digits: 0.0012 has
        // exponent -3 and punto -2, giving "0.0012".
        salida += "0.";
        salida.append(static_cast<size_t>(-punto), '0');
        salida += digitos;
    } else if (digitos.size() <= static_cast<size_t>(punto)) {
        // When every digit belongs to the integer part, zeros fill up to the point, so 1200 ("12",
        // punto 4) becomes "1200".
        salida += digitos;
        salida.append(static_cast<size_t>(punto) - digitos.size(), '0');
    } else {
        // When the point falls inside the digits, it is placed after punto of them: 123.45
        // ("12345", punto 3) becomes "123.45".
        salida.append(digitos, 0, static_cast<size_t>(punto));
        salida += '.';
        salida.append(digitos, static_cast<size_t>(punto));
    }
    // Every character written is ASCII, so the Latin-1 conversion keeps the text as it is.
    return QString::fromLatin1(salida.data(), static_cast<qsizetype>(salida.size()));
}

bool TextoANumero(const QString &aTexto, double &aValor)
{
    // Blanks are trimmed, and any non-ASCII character refuses the text, which lets the checks
    // below work on single bytes.
    const QString limpio = aTexto.trimmed();
    std::string texto;
    texto.reserve(static_cast<size_t>(limpio.size()));
    for (QChar caracter : limpio) {
        if (caracter.unicode() > 0x7F)
            return false;
        texto += static_cast<char>(caracter.unicode());
    }

    size_t i = 0;
    const size_t largo = texto.size();
    bool negativo = false;
    // The sign is checked here but applied only after the conversion, because from_chars rejects a
    // leading "+".
    if (i < largo && (texto[i] == '+' || texto[i] == '-')) {
        negativo = texto[i] == '-';
        ++i;
    }
    // inicio marks where the unsigned text handed to leerDouble begins.
    const size_t inicio = i;
    size_t cifras = 0;
    while (i < largo && esDigito(texto[i])) {
        ++i;
        ++cifras;
    }
    if (i < largo && texto[i] == '.') {
        ++i;
        while (i < largo && esDigito(texto[i])) {
            ++i;
            ++cifras;
        }
    }
    // At least one digit is needed before or after the point: "." and "-" alone are refused, while
    // "5." and ".5" pass.
    if (cifras == 0)
        return false;
    if (i < largo && (texto[i] == 'e' || texto[i] == 'E')) {
        ++i;
        if (i < largo && (texto[i] == '+' || texto[i] == '-'))
            ++i;
        size_t cifrasExponente = 0;
        while (i < largo && esDigito(texto[i])) {
            ++i;
            ++cifrasExponente;
        }
        // An "E" must be followed by digits, so "1E" and "1E+" are refused.
        if (cifrasExponente == 0)
            return false;
    }
    // Anything left over, such as a second point or a thousands separator, refuses the text.
    if (i != largo)
        return false;

    double valor = 0;
    if (!leerDouble(std::string_view(texto).substr(inicio), valor))
        return false;
    // The sign is applied to the converted value, so "-0" yields negative zero.
    aValor = negativo ? -valor : valor;
    return true;
}

int ContarDigitos(const QString &aStrNum)
{
    int cuenta = 0;
    for (QChar caracter : aStrNum) {
        // Every other character counts, an exponent's "E" included; for example, "-12.5" counts 3.
        if (caracter != u'.' && caracter != u'-')
            ++cuenta;
    }
    return cuenta;
}

QString AgruparMiles(const QString &aStrNum)
{
    qsizetype finEntero = aStrNum.indexOf(u'.');
    if (finEntero < 0)
        finEntero = aStrNum.indexOf(u'E');
    if (finEntero < 0)
        finEntero = aStrNum.size();
    const qsizetype inicioEntero = aStrNum.startsWith(u'-') ? 1 : 0;

    QString resultado = aStrNum.left(inicioEntero);
    for (qsizetype i = inicioEntero; i < finEntero; ++i) {
        // A comma goes before each digit that leaves a multiple of three digits up to finEntero.
        // For "-1234567.5", finEntero is 8, so commas go before indexes 2 and 5, giving
        // "-1,234,567.5".
        if (i > inicioEntero && (finEntero - i) % 3 == 0)
            resultado += u',';
        resultado += aStrNum.at(i);
    }
    resultado += aStrNum.mid(finEntero);
    return resultado;
}

bool TvlrCalculadora::FueraDeRango(double aValor, qint32 aPrecision)
{
    // With precision 12 the bound is 999999999999.
    const double limite = std::pow(10.0, aPrecision) - 1;
    return aValor - limite > ToleranciaLimite;
}

bool TvlrCalculadora::Redondear(double aValor, qint32 aPrecision, double &aResultado)
{
    // Non-finite values and integer parts beyond the signed 64-bit range are refused before the
    // cast below.
    if (!std::isfinite(aValor))
        return false;
    const double truncado = std::trunc(aValor);
    if (truncado < -Limite64 || truncado >= Limite64)
        return false;
    const qint64 entero = static_cast<qint64>(truncado);
    // The length of the integer part's text, its "-" included, decides the decimals. For example,
    // 123.456789 gives "123" and leaves 12 - 3 = 9 decimals, and -0.5 truncates to 0 ("0") and
    // leaves 11.
    const int largoEntero = static_cast<int>(std::to_string(entero).size());
    const int decimales = aPrecision - largoEntero;

    if (decimales >= 0) {
        // The exact binary value written to that many decimals, halves to even, and read back.
        char buffer[512];
        const auto escrito =
            std::to_chars(buffer, buffer + sizeof buffer, aValor, std::chars_format::fixed, decimales);
        // If the write fails, the value is returned unrounded.
        double valor = aValor;
        if (escrito.ec == std::errc()) {
            std::from_chars(buffer, escrito.ptr, valor);
        }
        aResultado = valor;
        return true;
    }

    // Fewer digits than the integer part has (large negative values): to a multiple of 10^k,
    // worked out on the integer part so that halves are seen exactly.
    const int k = -decimales;
    // 10^20 does not fit 64 bits, and every magnitude here is at most 2^63, which is less than
    // half of 10^20, so the result is 0.
    if (k > 19) {
        aResultado = 0;
        return true;
    }
    std::uint64_t potencia = 1;
    for (int i = 0; i < k; ++i)
        potencia *= 10;
    const bool negativo = entero < 0;
    // The magnitude is formed as -(entero + 1) + 1 so that negating the lowest 64-bit value does
    // not overflow.
    const std::uint64_t magnitud =
        negativo ? static_cast<std::uint64_t>(-(entero + 1)) + 1 : static_cast<std::uint64_t>(entero);
    const double fraccion = std::fabs(aValor) - std::fabs(truncado);
    const std::uint64_t resto = magnitud % potencia;
    std::uint64_t base = magnitud - resto;
    const std::uint64_t mitad = potencia / 2;
    // Rounds up past the half. On an exact half of the integer part, a nonzero fraction means the
    // value lies beyond the half; otherwise the tie goes to an even quotient. For -999999999995,
    // resto 5 equals mitad 5 and fraccion is 0, and base 999999999990 gives an odd quotient, so
    // the result is -1000000000000.
    const bool arriba = resto > mitad || (resto == mitad && (fraccion > 0 || (base / potencia) % 2 == 1));
    if (arriba)
        base += potencia;
    const double valor = static_cast<double>(base);
    aResultado = negativo ? -valor : valor;
    return true;
}

double TvlrCalculadora::GetResultado(double aNumOperacion)
{
    double resultado = 0;
    // FNumOperacion, set through SetNumOperacion, is the left operand and aNumOperacion the right
    // one.
    switch (FOperacion) {
    case opSuma: resultado = FNumOperacion + aNumOperacion; break;
    case opResta: resultado = FNumOperacion - aNumOperacion; break;
    case opMult: resultado = FNumOperacion * aNumOperacion; break;
    case opDiv:
        // Division by zero is caught before dividing, so it never produces INF.
        if (aNumOperacion == 0) {
            FOperacion = opError;
            return 0;
        }
        resultado = FNumOperacion / aNumOperacion;
        break;
    // opSinOperacion, opIgual and opError return the operand as it is and leave the state
    // unchanged.
    default: return aNumOperacion;
    }
    double redondeado = 0;
    // isfinite catches an overflowing product. FueraDeRango then refuses large positives, and
    // Redondear refuses integer parts beyond 64 bits, which after that check can only be negative.
    if (!std::isfinite(resultado) || FueraDeRango(resultado, FPrecision)
        || !Redondear(resultado, FPrecision, redondeado)) {
        FOperacion = opError;
        return 0;
    }
    return redondeado;
}

TvlrEstadoCalculadora::TvlrEstadoCalculadora()
    : FStrNum(QStringLiteral("0"))
    , FPantalla(QStringLiteral("0"))
{
    // The engine's precision follows the window's, so both apply the same digit limit.
    FCalculadora.SetPrecision(FPrecision);
}

double TvlrEstadoCalculadora::Valor() const
{
    double valor = 0;
    // The parse result is ignored, so text that does not parse, such as "-", reads as 0.
    TextoANumero(FStrNum, valor);
    return valor;
}

TEnumOp TvlrEstadoCalculadora::Resaltado() const
{
    const TEnumOp op = Operacion();
    // opError highlights no panel.
    return op == opIgual || EsOperacionAritmetica(op) ? op : opSinOperacion;
}

bool TvlrEstadoCalculadora::Iniciar(double aValor)
{
    if (std::isinf(aValor))
        return false;
    // NaN starts at "0". Any other value first goes through its 15-digit text, and the range check
    // and rounding apply to that text's value.
    FStrNum = std::isnan(aValor) ? QStringLiteral("0") : FormatoGeneral(aValor);
    const double valor = Valor();
    double redondeado = 0;
    // A negative value whose integer part has no 64-bit text is refused like a large one.
    if (TvlrCalculadora::FueraDeRango(valor, FPrecision) || !TvlrCalculadora::Redondear(valor, FPrecision, redondeado))
        return false;
    // The value is shown rounded and not as being typed, so the first digit typed replaces it.
    FStrNum = FormatoGeneral(redondeado);
    FTieneNum = false;
    RefrescarPantalla();
    return true;
}

void TvlrEstadoCalculadora::IniciarOperacion(QChar aOp)
{
    TEnumOp op = opSinOperacion;
    switch (aOp.unicode()) {
    case u'*': op = opMult; break;
    case u'+': op = opSuma; break;
    case u'-': op = opResta; break;
    case u'/': op = opDiv; break;
    // An unknown character returns without touching the engine.
    default: return;
    }
    FCalculadora.SetOperacion(op);
    // The shown number becomes the left operand.
    FCalculadora.SetNumOperacion(Valor());
}

TRespuestaCalc TvlrEstadoCalculadora::Tecla(TTeclaCalc aTecla)
{
    switch (aTecla) {
    case TTeclaCalc::Punto: return Punto();
    case TTeclaCalc::Signo: return Signo();
    case TTeclaCalc::Suma: return Operador(opSuma);
    case TTeclaCalc::Resta: return Operador(opResta);
    case TTeclaCalc::Mult: return Operador(opMult);
    case TTeclaCalc::Div: return Operador(opDiv);
    case TTeclaCalc::Igual: return Igual();
    case TTeclaCalc::Borrar: return Borrar();
    case TTeclaCalc::BorrarEntrada: return BorrarEntrada();
    case TTeclaCalc::Limpiar: return Limpiar();
    case TTeclaCalc::Escape: return Escape();
    // The digit keys are the first ten enumerators, so the offset from Digito0 is the digit;
    // Digito itself checks the range.
    default: return Digito(static_cast<int>(aTecla) - static_cast<int>(TTeclaCalc::Digito0));
    }
}

TRespuestaCalc TvlrEstadoCalculadora::Digito(int aDigito)
{
    TRespuestaCalc respuesta;
    // Digits are ignored while the engine is in opError.
    if (Operacion() == opError || aDigito < 0 || aDigito > 9)
        return respuesta;
    if (Operacion() == opIgual) {
        // A digit after a result starts a new calculation.
        FCalculadora.SetOperacion(opSinOperacion);
        FTieneNum = false;
        respuesta.RefrescarResaltado = true;
    }
    const QChar digito(u'0' + aDigito);
    if (FTieneNum && FStrNum == QLatin1String("-0")) {
        // A typed zero made negative takes the digit in its place, keeping the sign.
        FStrNum = QStringLiteral("-") + digito;
    } else if (FTieneNum && FStrNum != QLatin1String("0")) {
        // Digits are appended only while fewer than FPrecision are counted; once 12 are counted,
        // further digits are dropped silently.
        if (ContarDigitos(FStrNum) < FPrecision)
            FStrNum += digito;
    } else {
        // When starting a number, or when the text is a lone "0", the digit replaces the whole
        // text and typing begins, so a leading zero never remains.
        FStrNum = digito;
        FTieneNum = true;
    }
    RefrescarPantalla();
    return respuesta;
}

TRespuestaCalc TvlrEstadoCalculadora::Punto()
{
    if (Operacion() == opError)
        return {};
    if (FTieneNum) {
        // A number takes one point at most, and none once the digit limit is reached.
        if (!FStrNum.contains(u'.') && ContarDigitos(FStrNum) < FPrecision)
            FStrNum += u'.';
    } else {
        // Outside typing, a point starts a new number "0.".
        FStrNum = QStringLiteral("0.");
    }
    FTieneNum = true;
    RefrescarPantalla();
    return {};
}

TRespuestaCalc TvlrEstadoCalculadora::Signo()
{
    if (Operacion() == opError)
        return {};
    // Works on the text, so a typed "0." becomes "-0." and keeps what was typed.
    if (FStrNum.startsWith(u'-'))
        FStrNum.remove(0, 1);
    else
        FStrNum.prepend(u'-');
    // While the display still shows the first operand, the sign changes it. A second operand being
    // typed is changed alone: the first operand stays as it was entered.
    if (EsOperacionAritmetica(Operacion()) && !FTieneNum)
        FCalculadora.SetNumOperacion(Valor());
    RefrescarPantalla();
    return {};
}

bool TvlrEstadoCalculadora::Evaluar()
{
    const double resultado = FCalculadora.GetResultado(Valor());
    // GetResultado signals failure only through opError, which is read here right after the call.
    bool correcto = FCalculadora.Operacion() != opError;
    if (correcto) {
        // The already rounded result is shown in general format, and the state becomes opIgual so
        // that a further "=" accepts it.
        FStrNum = FormatoGeneral(resultado);
        FCalculadora.SetOperacion(opIgual);
    } else {
        // MostrarError sets FStrNum to "0", so the next Valor() reads 0.
        MostrarError();
    }
    // The flag is cleared in both cases, so the next digit starts a new number.
    FTieneNum = false;
    return correcto;
}

TRespuestaCalc TvlrEstadoCalculadora::Operador(TEnumOp aOp)
{
    if (Operacion() == opError || !EsOperacionAritmetica(aOp))
        return {};
    bool correcto = true;
    // A chained operator, as in "2 + 3 *", first evaluates the pending operation when a second
    // operand has been typed. Pressing operators in a row only replaces the operation.
    if (EsOperacionAritmetica(Operacion()) && FTieneNum)
        correcto = Evaluar();
    // Also after a failed chained evaluation: the new operation waits on 0 with "Error" shown.
    FCalculadora.SetOperacion(aOp);
    FTieneNum = false;
    // The left operand is the shown value: the chained result, the unchanged first operand, or 0
    // after an error.
    FCalculadora.SetNumOperacion(Valor());
    // Skipping the refresh after a failure keeps "Error" on the display.
    if (correcto)
        RefrescarPantalla();
    return {};
}

TRespuestaCalc TvlrEstadoCalculadora::Igual()
{
    TRespuestaCalc respuesta;
    const TEnumOp op = Operacion();
    if (op == opError)
        return respuesta;
    // "=" on a shown result or a confirmed entry closes the window as accepted.
    if (op == opIgual) {
        respuesta.Cierre = TCierreCalc::Aceptar;
        return respuesta;
    }
    if (FTieneNum && op == opSinOperacion) {
        // A typed number is confirmed; the next "=" accepts it.
        FCalculadora.SetOperacion(opIgual);
    } else if (FTieneNum && !Evaluar()) {
        // After a failed evaluation, the display keeps "Error".
        return respuesta;
    }
    // Without a typed second operand nothing is evaluated, and the operation stays pending.
    RefrescarPantalla();
    return respuesta;
}

TRespuestaCalc TvlrEstadoCalculadora::Borrar()
{
    // Del after an error leaves the error state and restarts from "0".
    if (Operacion() == opError) {
        FCalculadora.SetOperacion(opSinOperacion);
        FStrNum = QStringLiteral("0");
    } else if (FTieneNum) {
        // Deletes the last typed character; an empty or lone "-" text becomes "0" in
        // RefrescarPantalla.
        FStrNum.chop(1);
    }
    RefrescarPantalla();
    return {};
}

TRespuestaCalc TvlrEstadoCalculadora::BorrarEntrada()
{
    // CE clears the error, but a pending operation and its first operand are kept.
    if (Operacion() == opError)
        FCalculadora.SetOperacion(opSinOperacion);
    FStrNum = QStringLiteral("0");
    FTieneNum = false;
    RefrescarPantalla();
    return {};
}

TRespuestaCalc TvlrEstadoCalculadora::Limpiar()
{
    // Unlike CE, C also clears the first operand and asks for the operator panels to be repainted.
    FCalculadora.SetOperacion(opSinOperacion);
    FCalculadora.SetNumOperacion(0);
    FStrNum = QStringLiteral("0");
    FTieneNum = false;
    RefrescarPantalla();
    TRespuestaCalc respuesta;
    respuesta.RefrescarResaltado = true;
    return respuesta;
}

TRespuestaCalc TvlrEstadoCalculadora::Escape()
{
    TRespuestaCalc respuesta;
    // Escape changes no state; it only asks the window to close as cancelled.
    respuesta.Cierre = TCierreCalc::Cancelar;
    return respuesta;
}

void TvlrEstadoCalculadora::RefrescarPantalla()
{
    // Keeps FStrNum a readable number, so Valor() and later keys never see empty text.
    if (FStrNum.isEmpty() || FStrNum == QLatin1String("-")) {
        FStrNum = QStringLiteral("0");
        FPantalla = FStrNum;
        return;
    }
    FPantalla = AgruparMiles(FStrNum);
}

void TvlrEstadoCalculadora::MostrarError()
{
    // Only the display says "Error"; MuestraError compares against this text.
    FPantalla = TextoError;
    FStrNum = QStringLiteral("0");
}
