#pragma once

#include <QChar>
#include <QString>
#include <QtGlobal>

// The pocket calculator's arithmetic and the state of its window, without widgets.
//
// Numbers travel as text with "." as the decimal point; the display groups the integer part with
// ",". A number is held to 12 digits: a result above 999 999 999 999 is an error, and every result
// is rounded (halves to even) to as many decimals as the 12 digits leave after its integer part.

// State of a calculation.
enum TEnumOp : quint8 {
    opSinOperacion = 0, // nothing pending
    opIgual = 1,        // a result or a confirmed entry is shown
    opSuma = 2,
    opResta = 3,
    opMult = 4,
    opDiv = 5,
    opError = 6,
};

// True for the four arithmetic operations.
constexpr bool EsOperacionAritmetica(TEnumOp aOp)
{
    return aOp == opSuma || aOp == opResta || aOp == opMult || aOp == opDiv;
}

// The general number format: up to 15 significant digits, "." as the decimal point, trailing
// zeros dropped, and exponent notation ("1E-5", "1.5E20") when the value is below 0.0001 or needs
// more than 15 integer digits. Zero of either sign is "0"; non-finite values are "NAN", "INF" and
// "-INF".
QString FormatoGeneral(double aValor);

// Reads a number written with "." as the decimal point: optional blanks around it, an optional
// sign, digits with at most one point, and an optional exponent ("E" or "e", optional sign,
// digits). No thousands separators. False, with aValor untouched, for anything else and for
// values that do not fit a double.
bool TextoANumero(const QString &aTexto, double &aValor);

// The number of digits a number text counts for the 12-digit limit: its length without "." and
// "-" (an exponent's "E" and digits count).
int ContarDigitos(const QString &aStrNum);

// The display form of a number text: "," between groups of three digits of the integer part (the
// characters before the first "." or, when there is none, before the first "E"), never after a
// leading "-".
QString AgruparMiles(const QString &aStrNum);

// The arithmetic engine: one pending operation and its first operand.
class TvlrCalculadora
{
public:
    // Tolerance of the upper bound.
    static constexpr double ToleranciaLimite = 0.000001;

    TvlrCalculadora() = default;

    TEnumOp Operacion() const { return FOperacion; }
    void SetOperacion(TEnumOp aOperacion) { FOperacion = aOperacion; }
    double NumOperacion() const { return FNumOperacion; }
    void SetNumOperacion(double aNumOperacion) { FNumOperacion = aNumOperacion; }
    qint32 Precision() const { return FPrecision; }
    void SetPrecision(qint32 aPrecision) { FPrecision = aPrecision; }

    // Applies the pending operation to NumOperacion (left) and aNumOperacion (right), then bounds
    // and rounds the result. A division by zero, an overflow, a result above the bound or one
    // whose integer part leaves the 64-bit range puts the engine into opError and returns 0.
    // Otherwise the state is left as it was. With no arithmetic operation pending it returns
    // aNumOperacion.
    double GetResultado(double aNumOperacion);

    // Above 10^aPrecision - 1 by more than the tolerance. Negative values never are.
    static bool FueraDeRango(double aValor, qint32 aPrecision = 12);
    // Takes aValor to the nearest multiple of 10^(n - aPrecision), halves to even, where n is the
    // length of the decimal text of its integer part (with its "-", "0" for zero). False when that
    // integer part is outside the signed 64-bit range or the value is not finite.
    static bool Redondear(double aValor, qint32 aPrecision, double &aResultado);

private:
    TEnumOp FOperacion = opSinOperacion;
    double FNumOperacion = 0;
    qint32 FPrecision = 12;
};

// The inputs of the calculator window.
enum class TTeclaCalc : quint8 {
    Digito0, Digito1, Digito2, Digito3, Digito4, Digito5, Digito6, Digito7, Digito8, Digito9,
    Punto,
    Signo,
    Suma,
    Resta,
    Mult,
    Div,
    Igual,
    Borrar,        // "Del"
    BorrarEntrada, // "CE"
    Limpiar,       // "C"
    Escape,
};

// How an input ends the window.
enum class TCierreCalc : quint8 {
    Ninguno,
    Aceptar,  // modal result 1
    Cancelar, // modal result 2
};

// What the window has to do after an input.
struct TRespuestaCalc
{
    TCierreCalc Cierre = TCierreCalc::Ninguno;
    // The operator panels must be repainted at once (a digit after a result, "C").
    bool RefrescarResaltado = false;
};

// The calculator window's state: the engine, the number being shown (FStrNum, raw: an optional
// "-", digits, an optional point, after a result possibly an exponent), whether the user is typing
// it (FTieneNum), and the display text.
class TvlrEstadoCalculadora
{
public:
    static inline const QString TextoError = QStringLiteral("Error");

    TvlrEstadoCalculadora();

    const TvlrCalculadora &Calculadora() const { return FCalculadora; }
    TvlrCalculadora &Calculadora() { return FCalculadora; }
    TEnumOp Operacion() const { return FCalculadora.Operacion(); }
    const QString &StrNum() const { return FStrNum; }
    bool TieneNum() const { return FTieneNum; }
    qint32 Precision() const { return FPrecision; }
    // The display: FStrNum grouped, or "Error".
    const QString &Pantalla() const { return FPantalla; }
    bool MuestraError() const { return FPantalla == TextoError; }
    // The value of FStrNum.
    double Valor() const;
    // The operator panel the state highlights: opIgual, one of the four operations, or
    // opSinOperacion for none.
    TEnumOp Resaltado() const;

    // Starts on aValor: its general text, refused (false) when above the bound or beyond the
    // 64-bit range, otherwise rounded to 12 digits. A value that is not a number starts at 0.
    bool Iniciar(double aValor);
    // Starts with an operation pending ("*", "+", "-" or "/") on the shown number; any other
    // character leaves none.
    void IniciarOperacion(QChar aOp);

    TRespuestaCalc Tecla(TTeclaCalc aTecla);
    TRespuestaCalc Digito(int aDigito);
    TRespuestaCalc Punto();
    TRespuestaCalc Signo();
    TRespuestaCalc Operador(TEnumOp aOp);
    TRespuestaCalc Igual();
    TRespuestaCalc Borrar();
    TRespuestaCalc BorrarEntrada();
    TRespuestaCalc Limpiar();
    TRespuestaCalc Escape();

private:
    // "=" on a pending operation: false when the engine failed, the display then shows "Error".
    bool Evaluar();
    void RefrescarPantalla();
    void MostrarError();

    TvlrCalculadora FCalculadora;
    QString FStrNum;
    bool FTieneNum = false;
    qint32 FPrecision = 12;
    QString FPantalla;
};
