#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Settings subkey of the running suite module, the segment between the release year and the
// window's caption in a window key. This program never sets it, so its windows' keys carry an
// empty segment, which the registry drops when it maps the path.
extern QString ClaveModulo;

// The rules of the screen-scaling service, free of widgets: percentages and pixels per inch, font
// heights, which zoom a window reads, the check of a scale typed by the user, window keys and
// toolbar subkeys, and keeping a window on the desktop. Every rounding is to the nearest integer
// with halves to even.
namespace EscalaVlr {

inline constexpr int PpiBase = 96;
inline constexpr double PpiPorPorcentaje = 0.96;
inline constexpr int EscalaMinima = 100;
inline constexpr int EscalaMaxima = 175;
inline constexpr int TagVentanaPrincipal = 998;
inline constexpr double PrecisionEscala = 0.01;

// Nearest integer, halves to even.
int Redondear(double aValor);

// Pixels per inch of a percentage: 150 -> 144, 175 -> 168.
int PorcentajeAPpi(int aPorcentaje);
// Percentage of a pixels-per-inch value, not capped: 120 -> 125, 216 -> 225.
int PpiAPorcentaje(int aPpi);
// The system's scale: its percentage, capped to the maximum the suite supports.
int EscalaSistema(int aPpi);

// The zoom a window is scaled to: the stored one when there is a key and a positive value, but
// never below the system's scale.
int ZoomEfectivo(bool aClaveExiste, qint32 aZoomGuardado, int aEscalaSistema);

// Height of a font of aPuntos points at aEscala percent (negative: pixel size of the character
// body): points × percent ÷ 72. The display's pixels per inch cancel out of the conversion, so
// they are left out rather than divided and multiplied back, which would turn an exact half
// into a hair under or over it. 8 points at 100 % is -11, 9 points -12.
int AlturaFuente(int aPuntos, int aEscala);

// A window dimension at 100 % (what is stored) and back at a scale factor.
int TamanoLogico(int aPixeles, double aFactorEscala);
int TamanoEscalado(int aLogico, double aFactorEscala);

// The outer rectangle of a window moved, and if need be shrunk, so that it lies on a desktop of
// aEscritorio size: an edge beyond the desktop brings that side's position to 0, and what still
// sticks out is cut off.
QRect AjustarAlEscritorio(const QRect &aVentana, const QSize &aEscritorio);
// Where a window of outer size aVentana stands when centred on the desktop.
QPoint CentroEscritorio(const QSize &aVentana, const QSize &aEscritorio);

// A scale typed by the user, checked. Valida is the answer; Valor the number read (unchanged
// when the text is not a number, ConValor false); Mensaje, when not empty, is what the user is
// told (only a value below the system's scale is reported).
struct TValidacionEscala
{
    bool Valida = false;
    bool ConValor = false;
    int Valor = 0;
    QString Mensaje;
};
// aValidarSistemaOperativo: any number passes, taken to the maximum when the system's own scale
// is beyond it. Otherwise the value must lie in the supported range and not below the system's.
TValidacionEscala ValidarEscala(const QString &aTexto, int aPpi, bool aValidarSistemaOperativo);

// Key of a window's settings under the user root: "\Software\Velora\<year>\<module>\<caption>".
QString ClaveVentana(qint32 aAnioVersion, const QString &aClaveModulo, const QString &aTitulo);
inline const QString TituloVentanaPrincipal = QStringLiteral("Ventana principal");

// Value names of a window key.
inline const QString ValorZoom = QStringLiteral("Zoom");
inline const QString ValorPosicionX = QStringLiteral("Posición en X");
inline const QString ValorPosicionY = QStringLiteral("Posición en Y");
inline const QString ValorAltura = QStringLiteral("Altura");
inline const QString ValorLongitud = QStringLiteral("Longitud");

// Subkey of the toolbar at aIndice under its window's key: 0 "Barra de menús", 1 "Barra de
// herramientas", then "Barra 2", "Barra 3"...
QString NombreBarra(int aIndice);

// Where a toolbar is docked: none (floating) or one side of the window; stored as these numbers.
enum TEstiloAnclaje : int {
    dsNone = 0,
    dsLeft = 1,
    dsTop = 2,
    dsRight = 3,
    dsBottom = 4,
};

// The layout of one toolbar as it is stored.
struct TDatosBarra
{
    int EstiloActual = dsNone;   // where it is now; dsNone while floating
    int PosicionX = 0;           // place within its dock
    int PosicionY = 0;
    bool UnaEnRenglon = false;   // alone on its row
    int Renglon = 0;             // row within its dock, from the dock's edge
    int FlotanteX = 0;           // its floating window
    int FlotanteY = 0;
    int LongitudFlotante = 0;
    int AlturaFlotante = 0;
    int Estilo = dsNone;         // the dock it belongs to, also while floating
    bool Visible = true;

    bool operator==(const TDatosBarra &) const = default;
};

// Value names of a toolbar subkey, in the order they are written.
inline const QString ValorEstiloActual = QStringLiteral("Estilo actual");
inline const QString ValorUnaEnRenglon = QStringLiteral("Una en renglón");
inline const QString ValorRenglon = QStringLiteral("Renglón");
inline const QString ValorFlotanteX = QStringLiteral("Flotante en X");
inline const QString ValorFlotanteY = QStringLiteral("Flotante en Y");
inline const QString ValorLongitudFlotante = QStringLiteral("Longitud flotante");
inline const QString ValorAlturaFlotante = QStringLiteral("Altura flotante");
inline const QString ValorEstilo = QStringLiteral("Estilo");
inline const QString ValorVisible = QStringLiteral("Visible");

} // namespace EscalaVlr
