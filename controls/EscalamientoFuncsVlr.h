#pragma once

#include "EscalamientoReglasVlr.h"

#include <QImage>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QToolBar>

#include <functional>
#include <memory>

class QWidget;
class TvlrForm;
class TvlrImage;

// Operating-system version as major and minor numbers, compared like Windows versions
// (6.2 and later draw the kit's own message images).
struct TvlrVersionSO
{
    int Major = 0;
    int Minor = 0;
};

// What the kit needs to know of the display and the system. The Qt source reads the
// primary screen; tests put a fixed one in its place.
class TvlrSistemaInfo
{
public:
    virtual ~TvlrSistemaInfo() = default;
    // Pixels per inch of the primary display.
    virtual int PixelsPerInch() const = 0;
    virtual QSize DesktopSize() const = 0;
    virtual QRect WorkArea() const = 0;
    virtual TvlrVersionSO OsVersion() const = 0;
    // The primary display within the desktop, where boxes with no owner are centred. With more
    // than one display the desktop spans them all.
    virtual QRect ScreenGeometry() const { return QRect(QPoint(0, 0), DesktopSize()); }
};

// The primary QScreen. Its pixels per inch are Qt's logical DPI: when Qt scales the
// display itself this stays 96 and the kit leaves the scale to Qt.
class TvlrQtSistemaInfo : public TvlrSistemaInfo
{
public:
    int PixelsPerInch() const override;
    QSize DesktopSize() const override;
    QRect WorkArea() const override;
    TvlrVersionSO OsVersion() const override;
    QRect ScreenGeometry() const override;
};

// Fixed answers, for tests and tools.
class TvlrFixedSistemaInfo : public TvlrSistemaInfo
{
public:
    int Ppi = 96;
    QSize Desktop = QSize(1920, 1080);
    QRect Work = QRect(0, 0, 1920, 1040);
    TvlrVersionSO Version = {10, 0};
    // Empty: one display covering the desktop.
    QRect Screen;

    int PixelsPerInch() const override { return Ppi; }
    QSize DesktopSize() const override { return Desktop; }
    QRect WorkArea() const override { return Work; }
    TvlrVersionSO OsVersion() const override { return Version; }
    QRect ScreenGeometry() const override { return Screen.isEmpty() ? TvlrSistemaInfo::ScreenGeometry() : Screen; }
};

// Identifiers of the system's message icons.
constexpr int IDI_HAND = 32513;
constexpr int IDI_QUESTION = 32514;
constexpr int IDI_EXCLAMATION = 32515;
constexpr int IDI_ASTERISK = 32516;

// A message image compiled into the program ("MSG_ERROR", "MSG_WARNING", "MSG_INFO");
// null when there is none of that name.
QImage ImagenMensaje(const QString &aNombre);
// The style's stock icon for a system icon identifier, at its natural size; null for an
// unknown identifier.
QImage IconoSistema(int aIcono);

using TNotifyEvent = std::function<void(QWidget *Sender)>;

// The toolbar manager of a window: the toolbars of a QMainWindow, read and laid out as the
// scaling service stores them. It belongs to the form whose layout it keeps (its QObject
// parent), which may be the main window's own form or one that holds it.
class TvlrBarrasHerramientas : public QObject
{
    Q_OBJECT

public:
    TvlrBarrasHerramientas(QObject *aOwner, QMainWindow *aVentana);

    QMainWindow *Ventana() const { return FVentana; }
    // The window's toolbars, in the order they were made.
    QList<QToolBar *> Barras() const;
    int Count() const { return Barras().size(); }

    // Where toolbar aIndice stands now. Rows and places are read from the docked toolbars'
    // geometry, so they are meaningful once the window has been laid out.
    EscalaVlr::TDatosBarra Datos(int aIndice) const;
    // Lays the toolbars out again, one entry per toolbar in order: each goes to its dock, in its
    // row, the rows and the toolbars along a row in their stored order, and is shown or hidden.
    // Qt has no public way to float a toolbar, so one stored floating goes back to its dock; its
    // floating window's place and size are kept for the next save.
    void Aplicar(const QList<EscalaVlr::TDatosBarra> &aDatos);

protected:
    bool eventFilter(QObject *aObjeto, QEvent *aEvento) override;

private:
    void Vigilar(QToolBar *aBarra) const;

    QPointer<QMainWindow> FVentana;
};

// Decides the scale each kit form gets and applies it.
class TvlrEscalamientoFuncs
{
public:
    static constexpr double PpiPorPorcentaje = EscalaVlr::PpiPorPorcentaje;
    static constexpr int EscalaMinima = EscalaVlr::EscalaMinima;
    static constexpr int EscalaMaxima = EscalaVlr::EscalaMaxima;
    static constexpr int TagVentanaPrincipal = EscalaVlr::TagVentanaPrincipal;
    static constexpr double PrecisionEscala = EscalaVlr::PrecisionEscala;
    static inline const QString ClaveVentanaPrincipal = EscalaVlr::TituloVentanaPrincipal;

    TvlrEscalamientoFuncs();

    // Creates the process-wide instance unless there is one.
    static void CrearEscalamientoFuncs();

    // The display and system source; a null source puts the Qt one back.
    static TvlrSistemaInfo &Sistema();
    static void SetSistema(std::unique_ptr<TvlrSistemaInfo> aSistema);

    // Shows an error message to the user. The kit's message boxes install their error box here,
    // so that this service, which they use to scale themselves, needs nothing of them; until
    // then the kit's plain error box is used.
    using TMostrarError = std::function<void(const QString &aMensaje)>;
    static void SetMostrarError(TMostrarError aMostrar);

    // Scale aForm to the main window's zoom, keeping its design size.
    void EscalarFormaByFormaPrincipal(TvlrForm *aForm);
    // Scale aForm to the zoom kept for its caption.
    void EscalarForma(TvlrForm *aForm);
    void EscalarForma(TvlrForm *aForm, TNotifyEvent aOnTerminateEscala);
    // Scale aForm to aEscala percent unless it already has it.
    void EscalarMsgDialog(TvlrForm *aForm, int aEscala);
    // Rescale the main window to a newly chosen zoom: its place, size at 100 % and toolbars are
    // saved under the main-window key first, then it is rescaled and its size restored.
    // aOnTerminateEscala is called with no sender at the end.
    void EscalarFormaPrincipal(TvlrForm *aForm, int aEscala, TNotifyEvent aOnTerminateEscala);
    // Parses and checks a scale typed by the user; a value below the system's scale is
    // reported through the error box set with SetMostrarError.
    bool EsEscalaValida(const QString &aEscala, int &aEscalaValida, bool aValidarSistemaOperativo);
    // Font height (negative: pixel size of the character body) of aOriginalSize points at
    // aEscala percent.
    int GetHeightFont(int aOriginalSize, int aEscala) const;
    // Scale a dialog as it is shown: to its owner form's scale, or the main window's zoom.
    void EscalarDialogo(TvlrForm *aForm, TNotifyEvent aOnTerminateEscala, bool aEscalarByFormaPrincipal);
    // Whether dialogs owned by forms of this class follow the main window's zoom.
    bool EsResolucionesPv(const QString &AClassName) const;
    // Puts the message image for a system icon identifier into AImagen.
    void CargarIcono(TvlrImage *AImagen, int AIcono) const;
    // System pixels per inch / 96, not capped.
    double GetEscalaMonitorPrincipal() const;

    // Scale of the system in percent, capped to the maximum.
    int GetEscalaSistema() const;

    // Key of a window's settings under the user root, for the caption aTitulo: the release year
    // the version table published (0 before it is loaded) and the module's subkey come first.
    static QString ClaveVentana(const QString &aTitulo);

    // Lays the toolbars of aForm's toolbar manager out as they were last saved under the key
    // of its caption; toolbars with no stored layout keep theirs.
    void RestaurarHerramientas(TvlrForm *aForm) const;

private:
    int LeerZoom(TvlrForm *aForm) const;
    void GuardarDimensiones(TvlrForm *aForm, bool aSoloForma) const;
    void GuardarHerramientas(TvlrForm *aForm) const;
    void RestaurarDimensiones(TvlrForm *aForm) const;
    void AjustarAlEscritorio(TvlrForm *aForm) const;
    void AjustarFuentes(TvlrForm *aForm, int aEscala) const;
    void TerminarEscalaPrincipal(QWidget *Sender);

    TNotifyEvent FOnTerminateEscala;
    int FTagAnterior = 0;
    bool FCargarDimensiones = true;
};

// The process-wide scaling service.
extern TvlrEscalamientoFuncs *EscalamientoFuncs;
