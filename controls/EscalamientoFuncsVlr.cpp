/*
 * Scales kit forms. Each window's zoom is read from per-user settings under ClaveVentana of its
 * title, and the form is rescaled through ScaleForPPI with its control fonts reset. Its stored
 * client size is then restored, or it is centred, and in every case held on the desktop.
 * TvlrBarrasHerramientas captures a QMainWindow's toolbar layout as TDatosBarra entries, which are
 * saved under, or rebuilt from, subkeys of the window's key. The single service instance is made
 * during static start-up and published in EscalamientoFuncs. Screen facts come from a replaceable
 * TvlrSistemaInfo, by default the primary screen with fixed fallbacks. For the main window, the
 * title and tag are swapped to ClaveVentanaPrincipal and TagVentanaPrincipal for the duration.
 */
#include "EscalamientoFuncsVlr.h"

#include "DBEditVlrShared.h"
#include "FormVlr.h"
#include "NumFuncs.h"
#include "VersionesSis.h"
#include "XmlRegistryVlr.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QStyle>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeView>

#include <algorithm>

// Set by CrearEscalamientoFuncs; the object it points to is owned by instanceHolder.
TvlrEscalamientoFuncs *EscalamientoFuncs = nullptr;

namespace {

std::unique_ptr<TvlrEscalamientoFuncs> &instanceHolder()
{
    // Function-local statics are built on first use, so they are ready however the static
    // initialisers of other files are ordered.
    static std::unique_ptr<TvlrEscalamientoFuncs> holder;
    return holder;
}

std::unique_ptr<TvlrSistemaInfo> &sistemaHolder()
{
    static std::unique_ptr<TvlrSistemaInfo> holder;
    return holder;
}

TvlrEscalamientoFuncs::TMostrarError &mostrarErrorHolder()
{
    static TvlrEscalamientoFuncs::TMostrarError holder;
    return holder;
}

// The service exists from start-up on.
const bool escalamientoCreado = [] {
    TvlrEscalamientoFuncs::CrearEscalamientoFuncs();
    return true;
}();

QScreen *primaryScreen()
{
    // Without a QGuiApplication there is no screen; callers then use fixed defaults.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen()
                                                                         : nullptr;
}

QString nombreImagenDeIcono(int aIcono)
{
    // Only the error, warning and information icons have kit images; any other icon gets an empty
    // name, and CargarIcono takes the system icon for it.
    switch (aIcono) {
    case IDI_HAND:
        return QStringLiteral("MSG_ERROR");
    case IDI_EXCLAMATION:
        return QStringLiteral("MSG_WARNING");
    case IDI_ASTERISK:
        return QStringLiteral("MSG_INFO");
    default:
        return QString();
    }
}

// A shape: a bare frame that draws an outline and holds nothing.
bool esFigura(const QWidget *aWidget)
{
    // The exact QFrame class is compared, so subclasses such as QLabel never count as shapes.
    return aWidget->metaObject() == &QFrame::staticMetaObject
        && static_cast<const QFrame *>(aWidget)->frameShape() != QFrame::NoFrame
        && aWidget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty();
}

// Controls drawn on their parent, with no window of their own where the platform has one per
// control: labels, images and shapes.
bool esControlGrafico(const QWidget *aWidget)
{
    return qobject_cast<const QLabel *>(aWidget) || qobject_cast<const TvlrImage *>(aWidget) || esFigura(aWidget);
}

// The parts Qt builds into a control (a view's viewport and scroll bars, a combo box's or spin
// box's own line edit) belong to it, not to the form.
bool esParteInterna(const QWidget *aWidget)
{
    const QWidget *parent = aWidget->parentWidget();
    return aWidget->objectName().startsWith(QLatin1String("qt_")) || qobject_cast<const QAbstractScrollArea *>(parent)
        || qobject_cast<const QComboBox *>(parent) || qobject_cast<const QAbstractSpinBox *>(parent);
}

// A control that holds controls of its own, as a panel holds the ones placed on it.
bool tieneComponentes(const QWidget *aWidget)
{
    const auto children = aWidget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // Top-level windows and a control's built-in parts do not count, so a combo box holding only
    // its own line edit has no components.
    return std::any_of(children.cbegin(), children.cend(),
                       [](const QWidget *aChild) { return !aChild->isWindow() && !esParteInterna(aChild); });
}

void ponerAlturaFuente(QWidget *aWidget, int aHeight)
{
    QFont font = aWidget->font();
    // Heights follow the negative convention: -13 gives 13 pixels, and a zero or positive height
    // gives 1 pixel.
    font.setPixelSize(qMax(1, -aHeight));
    aWidget->setFont(font);
}

// The per-user settings, where windows keep their zoom, size and toolbars.
struct RegistroUsuario
{
    TxmlRegistry Registro;
    // With this root, every key opened through it is per-user.
    RegistroUsuario() { Registro.SetRootKey(HKEY_CURRENT_USER); }
};

int estiloDeArea(Qt::ToolBarArea aArea)
{
    switch (aArea) {
    case Qt::LeftToolBarArea:
        return EscalaVlr::dsLeft;
    case Qt::TopToolBarArea:
        return EscalaVlr::dsTop;
    case Qt::RightToolBarArea:
        return EscalaVlr::dsRight;
    case Qt::BottomToolBarArea:
        return EscalaVlr::dsBottom;
    default:
        // A floating toolbar, or one in no area, maps to dsNone; areaDeEstilo turns dsNone, or any
        // unknown style, back into the top area.
        return EscalaVlr::dsNone;
    }
}

Qt::ToolBarArea areaDeEstilo(int aEstilo)
{
    switch (aEstilo) {
    case EscalaVlr::dsLeft:
        return Qt::LeftToolBarArea;
    case EscalaVlr::dsRight:
        return Qt::RightToolBarArea;
    case EscalaVlr::dsBottom:
        return Qt::BottomToolBarArea;
    default:
        return Qt::TopToolBarArea;
    }
}

bool areaHorizontal(Qt::ToolBarArea aArea)
{
    return aArea == Qt::TopToolBarArea || aArea == Qt::BottomToolBarArea;
}

// A toolbar's last floating window travels with the toolbar, so a docked one still reports it.
const char *const kVentanaFlotante = "vlrVentanaFlotante";

void recordarFlotante(QToolBar *aBarra, const QRect &aVentana)
{
    // Kept as a dynamic property on the toolbar itself.
    aBarra->setProperty(kVentanaFlotante, aVentana);
}

} // namespace

TvlrBarrasHerramientas::TvlrBarrasHerramientas(QObject *aOwner, QMainWindow *aVentana)
    : QObject(aOwner)
    , FVentana(aVentana)
{
    // Toolbars present now are watched here; ones added later are watched the first time Datos
    // reads them.
    for (QToolBar *barra : Barras())
        Vigilar(barra);
}

QList<QToolBar *> TvlrBarrasHerramientas::Barras() const
{
    if (!FVentana)
        return {};
    // Children keep the order they were made in, also across docking, floating and moving.
    return FVentana->findChildren<QToolBar *>(Qt::FindDirectChildrenOnly);
}

void TvlrBarrasHerramientas::Vigilar(QToolBar *aBarra) const
{
    // Installing the same filter twice leaves one.
    aBarra->installEventFilter(const_cast<TvlrBarrasHerramientas *>(this));
    if (aBarra->isFloating())
        recordarFlotante(aBarra, aBarra->geometry());
}

bool TvlrBarrasHerramientas::eventFilter(QObject *aObjeto, QEvent *aEvento)
{
    if (aEvento->type() == QEvent::Move || aEvento->type() == QEvent::Resize) {
        auto *barra = qobject_cast<QToolBar *>(aObjeto);
        // Records the window's place on every move or resize while floating; events are never
        // consumed.
        if (barra && barra->isFloating())
            recordarFlotante(barra, barra->geometry());
    }
    return QObject::eventFilter(aObjeto, aEvento);
}

EscalaVlr::TDatosBarra TvlrBarrasHerramientas::Datos(int aIndice) const
{
    const QList<QToolBar *> barras = Barras();
    QToolBar *barra = barras.value(aIndice);
    EscalaVlr::TDatosBarra datos;
    // An index past the last toolbar returns the default TDatosBarra.
    if (!barra)
        return datos;
    Vigilar(barra);
    const Qt::ToolBarArea area = FVentana->toolBarArea(barra);
    datos.Estilo = estiloDeArea(area);
    datos.Visible = !barra->isHidden();
    const QRect flotante = barra->property(kVentanaFlotante).toRect();
    datos.FlotanteX = flotante.x();
    datos.FlotanteY = flotante.y();
    datos.LongitudFlotante = flotante.width();
    datos.AlturaFlotante = flotante.height();
    // A floating or undocked toolbar keeps its default EstiloActual, and no row or position is
    // worked out for it.
    if (barra->isFloating() || area == Qt::NoToolBarArea)
        return datos;
    datos.EstiloActual = datos.Estilo;

    // A dock's rows lie across its direction: rows of the top dock are told apart by their
    // top edge, rows of the left dock by their left edge. The dock starts at its first row and
    // at the first toolbar along the rows.
    const bool horizontal = areaHorizontal(area);
    auto across = [horizontal](const QToolBar *b) { return horizontal ? b->y() : b->x(); };
    QList<int> filas;
    QPoint origen = barra->pos();
    int companeras = 0;
    for (const QToolBar *otra : barras) {
        if (otra->isHidden() || otra->isFloating() || FVentana->toolBarArea(otra) != area)
            continue;
        if (!filas.contains(across(otra)))
            filas.append(across(otra));
        origen.setX(std::min(origen.x(), otra->x()));
        origen.setY(std::min(origen.y(), otra->y()));
        if (otra != barra && across(otra) == across(barra))
            ++companeras;
    }
    // The row is the number of distinct occupied rows that lie before it. With top toolbars at y
    // 0, 0 and 26, the one at 26 sees rows {0, 26} and gets row 1; it has no companions, so
    // UnaEnRenglon is true. PosicionX is its x minus the smallest x in the dock.
    datos.Renglon = static_cast<int>(
        std::count_if(filas.cbegin(), filas.cend(), [&](int fila) { return fila < across(barra); }));
    datos.UnaEnRenglon = companeras == 0;
    datos.PosicionX = barra->x() - origen.x();
    datos.PosicionY = barra->y() - origen.y();
    return datos;
}

void TvlrBarrasHerramientas::Aplicar(const QList<EscalaVlr::TDatosBarra> &aDatos)
{
    if (!FVentana)
        return;
    struct Lugar
    {
        QToolBar *Barra;
        Qt::ToolBarArea Area;
        int Renglon;
        int Posicion;
        qsizetype Orden;
    };
    const QList<QToolBar *> barras = Barras();
    QList<Lugar> lugares;
    // Toolbars and entries are paired by index; extra entries are ignored, and extra toolbars are
    // left where they are.
    for (qsizetype i = 0; i < barras.size() && i < aDatos.size(); ++i) {
        const EscalaVlr::TDatosBarra &datos = aDatos[i];
        const int estilo = datos.EstiloActual != EscalaVlr::dsNone ? datos.EstiloActual : datos.Estilo;
        const Qt::ToolBarArea area = areaDeEstilo(estilo);
        // The position along the dock is X in a horizontal dock and Y in a vertical one. Orden
        // remembers the entry's index so its visibility can be applied after sorting.
        lugares.append({barras[i], area, datos.Renglon, areaHorizontal(area) ? datos.PosicionX : datos.PosicionY, i});
        recordarFlotante(barras[i], QRect(datos.FlotanteX, datos.FlotanteY, datos.LongitudFlotante, datos.AlturaFlotante));
    }
    // Sorts by area, then row, then position. The stable sort keeps creation order for ties.
    std::stable_sort(lugares.begin(), lugares.end(), [](const Lugar &a, const Lugar &b) {
        if (a.Area != b.Area)
            return a.Area < b.Area;
        if (a.Renglon != b.Renglon)
            return a.Renglon < b.Renglon;
        return a.Posicion < b.Posicion;
    });
    // Taking every toolbar out first drops the old rows and their breaks; adding them back in
    // order builds each dock's rows anew.
    for (const Lugar &lugar : lugares)
        FVentana->removeToolBar(lugar.Barra);
    for (qsizetype i = 0; i < lugares.size(); ++i) {
        const Lugar &lugar = lugares[i];
        // Rows of the same dock are separated by a break: a top entry at row 0, position 50, is
        // added before one at row 1, position 0, with a break between them. Each paired toolbar
        // ends up docked; a saved floating window is only recorded.
        if (i > 0 && lugares[i - 1].Area == lugar.Area && lugares[i - 1].Renglon != lugar.Renglon)
            FVentana->addToolBarBreak(lugar.Area);
        FVentana->addToolBar(lugar.Area, lugar.Barra);
    }
    for (const Lugar &lugar : lugares)
        lugar.Barra->setVisible(aDatos[lugar.Orden].Visible);
}

int TvlrQtSistemaInfo::PixelsPerInch() const
{
    const QScreen *screen = primaryScreen();
    // Falls back to 96 pixels per inch when there is no screen.
    return screen ? RedondearPar(screen->logicalDotsPerInch()) : 96;
}

QSize TvlrQtSistemaInfo::DesktopSize() const
{
    const QScreen *screen = primaryScreen();
    return screen ? screen->virtualSize() : QSize(1024, 768);
}

QRect TvlrQtSistemaInfo::WorkArea() const
{
    const QScreen *screen = primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QRect TvlrQtSistemaInfo::ScreenGeometry() const
{
    const QScreen *screen = primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

// This makes the kit's own message images apply in CargarIcono, since 10 is above 6.
TvlrVersionSO TvlrQtSistemaInfo::OsVersion() const
{
    // A version that has the kit's own message images: every desktop draws them.
    return {10, 0};
}

QImage ImagenMensaje(const QString &aNombre)
{
    if (aNombre.isEmpty())
        return QImage();
    QImage image;
    // A missing resource, like an empty name, yields a null image.
    image.load(QStringLiteral(":/rcdata/") + aNombre, "PNG");
    return image;
}

QImage IconoSistema(int aIcono)
{
    QStyle::StandardPixmap pixmap;
    switch (aIcono) {
    case IDI_HAND:
        pixmap = QStyle::SP_MessageBoxCritical;
        break;
    case IDI_QUESTION:
        pixmap = QStyle::SP_MessageBoxQuestion;
        break;
    case IDI_EXCLAMATION:
        pixmap = QStyle::SP_MessageBoxWarning;
        break;
    case IDI_ASTERISK:
        pixmap = QStyle::SP_MessageBoxInformation;
        break;
    default:
        return QImage();
    }
    // Styles need a widget application; without one, or for an unmapped icon, the image is null.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return QImage();
    QStyle *style = QApplication::style();
    const int size = style->pixelMetric(QStyle::PM_MessageBoxIconSize);
    const qreal ratio = qApp->devicePixelRatio();
    // Drawn at the screen's pixel ratio and tagged with it, so the icon keeps its logical size on
    // high-DPI screens.
    QImage image = style->standardIcon(pixmap).pixmap(QSize(size, size), ratio).toImage();
    image.setDevicePixelRatio(ratio);
    return image;
}

TvlrEscalamientoFuncs::TvlrEscalamientoFuncs() = default;

void TvlrEscalamientoFuncs::CrearEscalamientoFuncs()
{
    // Creating twice keeps the first instance.
    if (instanceHolder())
        return;
    instanceHolder() = std::make_unique<TvlrEscalamientoFuncs>();
    EscalamientoFuncs = instanceHolder().get();
}

TvlrSistemaInfo &TvlrEscalamientoFuncs::Sistema()
{
    // Built lazily, so a SetSistema(nullptr) brings the primary-screen default back on the next
    // call.
    if (!sistemaHolder())
        sistemaHolder() = std::make_unique<TvlrQtSistemaInfo>();
    return *sistemaHolder();
}

void TvlrEscalamientoFuncs::SetMostrarError(TMostrarError aMostrar)
{
    // An empty function makes EsEscalaValida fall back to KitShowDataError.
    mostrarErrorHolder() = std::move(aMostrar);
}

void TvlrEscalamientoFuncs::SetSistema(std::unique_ptr<TvlrSistemaInfo> aSistema)
{
    sistemaHolder() = std::move(aSistema);
}

int TvlrEscalamientoFuncs::GetEscalaSistema() const
{
    return EscalaVlr::EscalaSistema(Sistema().PixelsPerInch());
}

QString TvlrEscalamientoFuncs::ClaveVentana(const QString &aTitulo)
{
    return EscalaVlr::ClaveVentana(EscalamientoAnioVersion, ClaveModulo, aTitulo);
}

double TvlrEscalamientoFuncs::GetEscalaMonitorPrincipal() const
{
    // 144 pixels per inch gives 1.5.
    return Sistema().PixelsPerInch() / 96.0;
}

int TvlrEscalamientoFuncs::LeerZoom(TvlrForm *aForm) const
{
    // A window with no zoom of its own, or one that cannot be read, takes the system's scale.
    try {
        RegistroUsuario usuario;
        // Opening with false creates nothing. A missing key gives existe false and zoom 0, which
        // ZoomEfectivo settles; any failure gives the system scale.
        const bool existe = usuario.Registro.OpenKey(ClaveVentana(aForm->windowTitle()), false);
        const qint32 zoom = existe ? usuario.Registro.ReadInteger(EscalaVlr::ValorZoom) : 0;
        usuario.Registro.CloseKey();
        return EscalaVlr::ZoomEfectivo(existe, zoom, GetEscalaSistema());
    } catch (...) {
        return GetEscalaSistema();
    }
}

void TvlrEscalamientoFuncs::GuardarDimensiones(TvlrForm *aForm, bool aSoloForma) const
{
    {
        RegistroUsuario usuario;
        TxmlRegistry &registro = usuario.Registro;
        if (registro.OpenKey(ClaveVentana(aForm->windowTitle()), true)) {
            const double factor = aForm->ScaleFactor();
            registro.WriteInteger(EscalaVlr::ValorPosicionX, aForm->x());
            registro.WriteInteger(EscalaVlr::ValorPosicionY, aForm->y());
            // Sizes are stored divided by the current scale factor, so RestaurarDimensiones can
            // multiply them by whatever factor the form has next time. The position is stored as
            // it stands.
            registro.WriteInteger(EscalaVlr::ValorAltura, EscalaVlr::TamanoLogico(aForm->ClientHeight(), factor));
            registro.WriteInteger(EscalaVlr::ValorLongitud, EscalaVlr::TamanoLogico(aForm->ClientWidth(), factor));
            registro.CloseKey();
        }
    }
    // By this point the settings object above has gone, before GuardarHerramientas opens its own.
    if (!aSoloForma)
        GuardarHerramientas(aForm);
}

void TvlrEscalamientoFuncs::GuardarHerramientas(TvlrForm *aForm) const
{
    const TvlrBarrasHerramientas *barras = aForm->findChild<TvlrBarrasHerramientas *>();
    if (!barras || barras->Count() == 0)
        return;
    const QString clave = ClaveVentana(aForm->windowTitle());
    RegistroUsuario usuario;
    TxmlRegistry &registro = usuario.Registro;
    for (int n = 0; n < barras->Count(); ++n) {
        // Each toolbar has its own subkey; a subkey that cannot be opened skips only that toolbar.
        if (!registro.OpenKey(clave + QLatin1Char('\\') + EscalaVlr::NombreBarra(n), true))
            continue;
        const EscalaVlr::TDatosBarra datos = barras->Datos(n);
        registro.WriteInteger(EscalaVlr::ValorEstiloActual, datos.EstiloActual);
        registro.WriteInteger(EscalaVlr::ValorPosicionX, datos.PosicionX);
        registro.WriteInteger(EscalaVlr::ValorPosicionY, datos.PosicionY);
        registro.WriteBool(EscalaVlr::ValorUnaEnRenglon, datos.UnaEnRenglon);
        registro.WriteInteger(EscalaVlr::ValorRenglon, datos.Renglon);
        registro.WriteInteger(EscalaVlr::ValorFlotanteX, datos.FlotanteX);
        registro.WriteInteger(EscalaVlr::ValorFlotanteY, datos.FlotanteY);
        registro.WriteInteger(EscalaVlr::ValorLongitudFlotante, datos.LongitudFlotante);
        registro.WriteInteger(EscalaVlr::ValorAlturaFlotante, datos.AlturaFlotante);
        registro.WriteInteger(EscalaVlr::ValorEstilo, datos.Estilo);
        registro.WriteBool(EscalaVlr::ValorVisible, datos.Visible);
        registro.CloseKey();
    }
}

void TvlrEscalamientoFuncs::RestaurarHerramientas(TvlrForm *aForm) const
{
    auto *barras = aForm->findChild<TvlrBarrasHerramientas *>();
    if (!barras || barras->Count() == 0)
        return;
    const QString clave = ClaveVentana(aForm->windowTitle());
    QList<EscalaVlr::TDatosBarra> lista;
    {
        RegistroUsuario usuario;
        TxmlRegistry &registro = usuario.Registro;
        for (int n = 0; n < barras->Count(); ++n) {
            // Each entry starts from the current layout, so a toolbar with no saved subkey is
            // rebuilt where it already is.
            EscalaVlr::TDatosBarra datos = barras->Datos(n);
            if (registro.OpenKey(clave + QLatin1Char('\\') + EscalaVlr::NombreBarra(n), false)) {
                datos.EstiloActual = registro.ReadInteger(EscalaVlr::ValorEstiloActual);
                datos.PosicionX = registro.ReadInteger(EscalaVlr::ValorPosicionX);
                datos.PosicionY = registro.ReadInteger(EscalaVlr::ValorPosicionY);
                datos.UnaEnRenglon = registro.ReadBool(EscalaVlr::ValorUnaEnRenglon);
                datos.Renglon = registro.ReadInteger(EscalaVlr::ValorRenglon);
                datos.FlotanteX = registro.ReadInteger(EscalaVlr::ValorFlotanteX);
                datos.FlotanteY = registro.ReadInteger(EscalaVlr::ValorFlotanteY);
                datos.LongitudFlotante = registro.ReadInteger(EscalaVlr::ValorLongitudFlotante);
                datos.AlturaFlotante = registro.ReadInteger(EscalaVlr::ValorAlturaFlotante);
                datos.Estilo = registro.ReadInteger(EscalaVlr::ValorEstilo);
                datos.Visible = registro.ReadBool(EscalaVlr::ValorVisible);
            }
            registro.CloseKey();
            lista.append(datos);
        }
    }
    barras->Aplicar(lista);
}

void TvlrEscalamientoFuncs::EscalarFormaByFormaPrincipal(TvlrForm *aForm)
{
    // The main tag makes EscalarForma read the zoom under the main window's key.
    // FCargarDimensiones false skips the size restore, and TerminarEscalaPrincipal turns it back
    // on and restores the tag. Any callback already pending is replaced.
    FTagAnterior = aForm->Tag();
    aForm->SetTag(TagVentanaPrincipal);
    FCargarDimensiones = false;
    FOnTerminateEscala = [this](QWidget *Sender) { TerminarEscalaPrincipal(Sender); };
    EscalarForma(aForm);
}

void TvlrEscalamientoFuncs::TerminarEscalaPrincipal(QWidget *Sender)
{
    FCargarDimensiones = true;
    if (auto *form = qobject_cast<TvlrForm *>(Sender))
        form->SetTag(FTagAnterior);
}

void TvlrEscalamientoFuncs::EscalarForma(TvlrForm *aForm, TNotifyEvent aOnTerminateEscala)
{
    FOnTerminateEscala = std::move(aOnTerminateEscala);
    EscalarForma(aForm);
}

void TvlrEscalamientoFuncs::EscalarForma(TvlrForm *aForm)
{
    // The final part runs also when scaling fails: the size is restored when due and the
    // one-shot callback is called and cleared before the error goes on.
    auto finalPart = [this, aForm] {
        if (FCargarDimensiones)
            RestaurarDimensiones(aForm);
        if (FOnTerminateEscala) {
            // The callback is taken out and cleared before it runs, so a callback that starts
            // another scaling keeps the new one it sets.
            TNotifyEvent onTerminate = std::move(FOnTerminateEscala);
            FOnTerminateEscala = nullptr;
            onTerminate(aForm);
        }
    };
    try {
        int zoom = 0;
        // The title is swapped because LeerZoom keys the settings by the title; it is put back on
        // failure too.
        if (aForm->Tag() == TagVentanaPrincipal) {
            const QString caption = aForm->windowTitle();
            aForm->setWindowTitle(ClaveVentanaPrincipal);
            try {
                zoom = LeerZoom(aForm);
            } catch (...) {
                aForm->setWindowTitle(caption);
                throw;
            }
            aForm->setWindowTitle(caption);
        } else {
            zoom = LeerZoom(aForm);
        }
        // Rescales only when the factor differs from the zoom beyond PrecisionEscala: at factor
        // 1.0 and zoom 125, the form is scaled to PorcentajeAPpi(125) and its fonts are reset. A
        // zoom of 0 or less becomes EscalaMinima.
        if (CompararConPrecision(aForm->ScaleFactor() * 100.0, zoom, PrecisionEscala) != 0) {
            if (zoom <= 0)
                zoom = EscalaMinima;
            aForm->ScaleForPPI(EscalaVlr::PorcentajeAPpi(zoom));
            AjustarFuentes(aForm, zoom);
        }
    } catch (...) {
        finalPart();
        throw;
    }
    finalPart();
}

void TvlrEscalamientoFuncs::EscalarMsgDialog(TvlrForm *aForm, int aEscala)
{
    // The factor is compared in fractions here, against aEscala / 100, rather than in percent.
    if (CompararConPrecision(aForm->ScaleFactor(), aEscala / 100.0, PrecisionEscala) != 0)
        aForm->ScaleForPPI(EscalaVlr::PorcentajeAPpi(aEscala));
}

void TvlrEscalamientoFuncs::EscalarFormaPrincipal(TvlrForm *aForm, int aEscala, TNotifyEvent aOnTerminateEscala)
{
    // The main window's layout is kept under one key whatever its caption says at the moment.
    const QString caption = aForm->windowTitle();
    aForm->setWindowTitle(ClaveVentanaPrincipal);
    try {
        // Saving before ScaleForPPI stores the sizes relative to the old factor, which
        // RestaurarDimensiones then multiplies by the new one.
        GuardarDimensiones(aForm, false);
    } catch (...) {
        aForm->setWindowTitle(caption);
        throw;
    }
    aForm->setWindowTitle(caption);
    aForm->ScaleForPPI(EscalaVlr::PorcentajeAPpi(aEscala));
    RestaurarDimensiones(aForm);
    // The callback receives no sender.
    if (aOnTerminateEscala)
        aOnTerminateEscala(nullptr);
}

void TvlrEscalamientoFuncs::EscalarDialogo(TvlrForm *aForm, TNotifyEvent aOnTerminateEscala,
                                           bool aEscalarByFormaPrincipal)
{
    auto finalPart = [&] {
        if (aOnTerminateEscala)
            aOnTerminateEscala(aForm);
    };
    try {
        auto *ownerForm = qobject_cast<TvlrForm *>(aForm->Owner());
        // A dialog whose owner is a kit form takes the owner's scale; any other dialog takes the
        // main window's zoom. The callback given here runs after either path, also on failure.
        if (ownerForm && !aEscalarByFormaPrincipal)
            EscalarMsgDialog(aForm, RedondearPar(ownerForm->ScaleFactor() * 100.0));
        else
            EscalarFormaByFormaPrincipal(aForm);
    } catch (...) {
        finalPart();
        throw;
    }
    finalPart();
}

void TvlrEscalamientoFuncs::RestaurarDimensiones(TvlrForm *aForm) const
{
    const double factor = aForm->ScaleFactor();
    auto multiplicarPorEscala = [aForm, factor] {
        aForm->SetClientHeight(EscalaVlr::TamanoEscalado(aForm->ClientHeight(), factor));
        aForm->SetClientWidth(EscalaVlr::TamanoEscalado(aForm->ClientWidth(), factor));
    };
    bool centrar = false;
    try {
        RegistroUsuario usuario;
        TxmlRegistry &registro = usuario.Registro;
        if (registro.OpenKey(ClaveVentana(aForm->windowTitle()), false)) {
            const qint32 altura = registro.ReadInteger(EscalaVlr::ValorAltura);
            const qint32 longitud = registro.ReadInteger(EscalaVlr::ValorLongitud);
            // The sum is taken in 64 bits, so two large stored values cannot overflow into a false
            // "no size".
            if (qint64(altura) + longitud <= 0) {
                // No size stored: as for a form seen the first time. A form the rescale already
                // sized is not multiplied again (that gave 2.25 times its size at 150 %).
                if (!aForm->Scaled())
                    multiplicarPorEscala();
            } else {
                // Stored sizes are logical: a height of 300 at factor 1.5 becomes about 450.
                aForm->SetClientHeight(EscalaVlr::TamanoEscalado(altura, factor));
                aForm->SetClientWidth(EscalaVlr::TamanoEscalado(longitud, factor));
            }
        } else {
            // Seen for the first time: a form that the rescale does not size is sized here.
            if (!aForm->Scaled())
                multiplicarPorEscala();
            centrar = true;
        }
        registro.CloseKey();
    } catch (...) {
        // The size stays as the rescale left it.
        centrar = true;
    }
    // Only a form seen for the first time, or one whose settings could not be read, is centred;
    // every form is then held on the desktop.
    if (centrar)
        aForm->move(EscalaVlr::CentroEscritorio(aForm->frameGeometry().size(), Sistema().DesktopSize()));
    AjustarAlEscritorio(aForm);
}

void TvlrEscalamientoFuncs::AjustarAlEscritorio(TvlrForm *aForm) const
{
    const QRect frame = aForm->frameGeometry();
    const QRect ajustado = EscalaVlr::AjustarAlEscritorio(frame, Sistema().DesktopSize());
    // When the window is moved back onto the desktop and also shrunk, the width and height it
    // loses come off the client area.
    if (ajustado.topLeft() != frame.topLeft())
        aForm->move(ajustado.topLeft());
    // The frame around the client area keeps its size: what the window loses comes off the client.
    if (ajustado.width() != frame.width())
        aForm->SetClientWidth(aForm->ClientWidth() - (frame.width() - ajustado.width()));
    if (ajustado.height() != frame.height())
        aForm->SetClientHeight(aForm->ClientHeight() - (frame.height() - ajustado.height()));
}

void TvlrEscalamientoFuncs::AjustarFuentes(TvlrForm *aForm, int aEscala) const
{
    // A zoom of 0 or less uses EscalaMinima, as in EscalarForma.
    const int zoom = aEscala <= 0 ? EscalaMinima : aEscala;
    const QList<QWidget *> widgets = FormControls(aForm);
    for (QWidget *widget : widgets) {
        if (esParteInterna(widget))
            continue;
        if (auto *rich = qobject_cast<QTextEdit *>(widget)) {
            // A QTextEdit gets its zoom as a rounded percentage property and keeps its font.
            rich->setProperty("Zoom", RedondearPar(aForm->ScaleFactor() * 100.0));
            continue;
        }
        if (esFigura(widget)) {
            // A pen of width 0 draws the one-pixel line at every scale.
            static_cast<QFrame *>(widget)->setLineWidth(1);
            static_cast<QFrame *>(widget)->setMidLineWidth(0);
        }
        // Tree views take base size 10, and other controls that are not labels, images, shapes or
        // containers take base size 8. Shapes thus get only their line widths, and containers keep
        // their font.
        if (qobject_cast<QTreeView *>(widget))
            ponerAlturaFuente(widget, GetHeightFont(10, zoom));
        else if (!esControlGrafico(widget) && !tieneComponentes(widget))
            ponerAlturaFuente(widget, GetHeightFont(8, zoom));
    }
}

int TvlrEscalamientoFuncs::GetHeightFont(int aOriginalSize, int aEscala) const
{
    return EscalaVlr::AlturaFuente(aOriginalSize, aEscala);
}

bool TvlrEscalamientoFuncs::EsResolucionesPv(const QString &AClassName) const
{
    static const QStringList puntoDeVenta = {
        QStringLiteral("TPuntoVentaFrm"),     QStringLiteral("TPvCobroFrm"),
        QStringLiteral("TPvCorteCajaFrm"),    QStringLiteral("TPvDevolucionFrm"),
        QStringLiteral("TPvBuscaArticuloFrm"), QStringLiteral("TPvCantidadFrm"),
        QStringLiteral("TPvDescuentoFrm"),    QStringLiteral("TPvRetiroEfectivoFrm"),
        QStringLiteral("TPvReimpresionFrm"),
    };
    // Matches exact class names only.
    return puntoDeVenta.contains(AClassName);
}

void TvlrEscalamientoFuncs::CargarIcono(TvlrImage *AImagen, int AIcono) const
{
    const QString nombre = nombreImagenDeIcono(AIcono);
    const TvlrVersionSO version = Sistema().OsVersion();
    // Kit images are used from version 6.2 on, for icons that have one, stretched proportionally
    // with auto-size off; otherwise the system icon is shown at its natural size with auto-size
    // on.
    const bool imagenesPropias = version.Major > 6 || (version.Major == 6 && version.Minor >= 2);
    if (imagenesPropias && !nombre.isEmpty()) {
        AImagen->SetAutoSize(false);
        AImagen->SetStretch(true);
        AImagen->SetProportional(true);
        AImagen->SetPicture(ImagenMensaje(nombre));
    } else {
        AImagen->SetStretch(false);
        AImagen->SetProportional(false);
        AImagen->SetAutoSize(true);
        AImagen->SetPicture(IconoSistema(AIcono));
    }
}

bool TvlrEscalamientoFuncs::EsEscalaValida(const QString &aEscala, int &aEscalaValida,
                                           bool aValidarSistemaOperativo)
{
    const EscalaVlr::TValidacionEscala validacion =
        EscalaVlr::ValidarEscala(aEscala, Sistema().PixelsPerInch(), aValidarSistemaOperativo);
    // aEscalaValida is written only when the check yields a value.
    if (validacion.ConValor)
        aEscalaValida = validacion.Valor;
    // A message is shown whenever there is one, whether or not the scale is valid.
    if (!validacion.Mensaje.isEmpty()) {
        if (mostrarErrorHolder())
            mostrarErrorHolder()(validacion.Mensaje);
        else
            KitShowDataError(nullptr, validacion.Mensaje);
    }
    return validacion.Valida;
}
