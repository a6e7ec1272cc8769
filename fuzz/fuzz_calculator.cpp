// The calculator window's state machine fed key sequences, from a starting value and operation.
// After every key: the display is "Error" or the grouping of the number held, the number is a
// well-formed number text, a typed number (and any number within the 12-digit bound) has at most
// 12 digits, and the error state always shows "Error".
//
// Input: an optional starting value, either "[text]" (read as the edit would read it, 0 when it is
// not a number) or "{" and eight bytes of a double; then an optional starting operation (one of
// "+-*/" right after the value); then one key per byte: "0"-"9", "." point, "s" sign, "+-*/", "="
// and Enter "\r", "d" Del, "e" CE, "c" C, "x" Esc; any other byte is the key of its value modulo 21.
#include "CalculadoraVlr.h"
#include "FuzzSupport.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr int TeclasCount = 21;
constexpr double Limite = 999999999999.0;

TTeclaCalc teclaDe(uint8_t aByte)
{
    if (aByte >= '0' && aByte <= '9')
        return static_cast<TTeclaCalc>(static_cast<int>(TTeclaCalc::Digito0) + (aByte - '0'));
    switch (aByte) {
    case '.': return TTeclaCalc::Punto;
    case 's': return TTeclaCalc::Signo;
    case '+': return TTeclaCalc::Suma;
    case '-': return TTeclaCalc::Resta;
    case '*': return TTeclaCalc::Mult;
    case '/': return TTeclaCalc::Div;
    case '=':
    case '\r': return TTeclaCalc::Igual;
    case 'd': return TTeclaCalc::Borrar;
    case 'e': return TTeclaCalc::BorrarEntrada;
    case 'c': return TTeclaCalc::Limpiar;
    case 'x': return TTeclaCalc::Escape;
    default: return static_cast<TTeclaCalc>(aByte % TeclasCount);
    }
}

bool esDigito(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// An optional "-", digits, an optional point with digits after it, an optional "E", "-" and digits.
bool textoNumericoValido(const QString &aTexto)
{
    qsizetype i = 0;
    const qsizetype n = aTexto.size();
    if (i < n && aTexto.at(i) == u'-')
        ++i;
    const qsizetype inicio = i;
    while (i < n && esDigito(aTexto.at(i)))
        ++i;
    if (i == inicio)
        return false;
    if (i < n && aTexto.at(i) == u'.') {
        ++i;
        while (i < n && esDigito(aTexto.at(i)))
            ++i;
    }
    if (i < n && aTexto.at(i) == u'E') {
        ++i;
        if (i < n && aTexto.at(i) == u'-')
            ++i;
        const qsizetype exponente = i;
        while (i < n && esDigito(aTexto.at(i)))
            ++i;
        if (i == exponente)
            return false;
    }
    return i == n;
}

QString describir(const TvlrEstadoCalculadora &aEstado, const QString &aTeclas)
{
    return QStringLiteral("keys %1 strNum %2 display %3 op %4 typing %5 first %6")
        .arg(shown(aTeclas), shown(aEstado.StrNum()), shown(aEstado.Pantalla()))
        .arg(int(aEstado.Operacion()))
        .arg(aEstado.TieneNum())
        .arg(aEstado.Calculadora().NumOperacion(), 0, 'g', 17);
}

void comprobar(const TvlrEstadoCalculadora &aEstado, const QString &aTeclas)
{
    const auto detalle = [&] { return describir(aEstado, aTeclas); };
    const TEnumOp op = aEstado.Operacion();
    FUZZ_CHECK(op <= opError, detalle());
    FUZZ_CHECK(op != opError || aEstado.MuestraError(), detalle());
    if (aEstado.MuestraError()) {
        FUZZ_CHECK(aEstado.StrNum() == QLatin1String("0"), detalle());
    } else {
        FUZZ_CHECK(aEstado.Pantalla() == AgruparMiles(aEstado.StrNum()), detalle());
    }
    FUZZ_CHECK(textoNumericoValido(aEstado.StrNum()), detalle());
    double valor = 0;
    FUZZ_CHECK(TextoANumero(aEstado.StrNum(), valor), detalle());
    FUZZ_CHECK(std::isfinite(aEstado.Calculadora().NumOperacion()), detalle());
    // Negative results are not bounded: only they, and their sign changed, may pass 12 digits.
    const int digitos = ContarDigitos(aEstado.StrNum());
    FUZZ_CHECK(digitos <= aEstado.Precision() || (!aEstado.TieneNum() && std::fabs(valor) > Limite), detalle());
    if (aEstado.TieneNum())
        FUZZ_CHECK(!aEstado.StrNum().contains(u'E'), detalle());
    FUZZ_CHECK(aEstado.Resaltado() == opSinOperacion || aEstado.Resaltado() == op, detalle());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    size_t i = 0;
    double inicio = 0;
    if (size > 0 && data[0] == '[') {
        size_t fin = 1;
        while (fin < size && data[fin] != ']')
            ++fin;
        const QString texto = QString::fromLatin1(reinterpret_cast<const char *>(data + 1), qsizetype(fin - 1));
        if (!TextoANumero(texto, inicio))
            inicio = 0;
        i = fin < size ? fin + 1 : size;
    } else if (size >= 9 && data[0] == '{') {
        std::memcpy(&inicio, data + 1, sizeof inicio);
        i = 9;
    }

    TvlrEstadoCalculadora estado;
    if (!estado.Iniciar(inicio)) {
        // Refused values: above the bound, infinite, or negative beyond 64 bits.
        FUZZ_CHECK(std::isinf(inicio) || TvlrCalculadora::FueraDeRango(inicio) || inicio <= -9.2e18
                       || TvlrCalculadora::FueraDeRango(std::nextafter(inicio, 0.0)),
                   QStringLiteral("refused %1").arg(inicio, 0, 'g', 17));
        return 0;
    }
    if (i < size && (data[i] == '+' || data[i] == '-' || data[i] == '*' || data[i] == '/') && i > 0) {
        estado.IniciarOperacion(QChar(data[i]));
        ++i;
    }
    QString teclas;
    comprobar(estado, teclas);
    for (; i < size; ++i) {
        teclas += QChar(data[i]);
        const TEnumOp antes = estado.Operacion();
        const TRespuestaCalc respuesta = estado.Tecla(teclaDe(data[i]));
        comprobar(estado, teclas);
        if (respuesta.Cierre == TCierreCalc::Aceptar) {
            // Only "=" on a shown result or confirmed entry accepts.
            FUZZ_CHECK(antes == opIgual, describir(estado, teclas));
            FUZZ_CHECK(std::isfinite(estado.Valor()), describir(estado, teclas));
        }
        // The window is gone after a close; keep going to reach later states all the same.
    }
    return 0;
}
