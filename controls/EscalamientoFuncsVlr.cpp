#include "EscalamientoFuncsVlr.h"

#include "DBEditVlrShared.h"
#include "FormVlr.h"
#include "NumFuncs.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTextEdit>
#include <QTreeView>

#include <cmath>

TvlrEscalamientoFuncs *EscalamientoFuncs = nullptr;

namespace {

std::unique_ptr<TvlrEscalamientoFuncs> &instanceHolder()
{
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
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen()
                                                                         : nullptr;
}

QString nombreImagenDeIcono(int aIcono)
{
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

bool esControlGrafico(const QWidget *aWidget)
{
    return qobject_cast<const QLabel *>(aWidget) || qobject_cast<const TvlrImage *>(aWidget);
}

void ponerAlturaFuente(QWidget *aWidget, int aHeight)
{
    QFont font = aWidget->font();
    font.setPixelSize(qMax(1, -aHeight));
    aWidget->setFont(font);
}

} // namespace

int TvlrQtSistemaInfo::PixelsPerInch() const
{
    const QScreen *screen = primaryScreen();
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
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return QImage();
    QStyle *style = QApplication::style();
    const int size = style->pixelMetric(QStyle::PM_MessageBoxIconSize);
    const qreal ratio = qApp->devicePixelRatio();
    QImage image = style->standardIcon(pixmap).pixmap(QSize(size, size), ratio).toImage();
    image.setDevicePixelRatio(ratio);
    return image;
}

TvlrEscalamientoFuncs::TvlrEscalamientoFuncs() = default;

void TvlrEscalamientoFuncs::CrearEscalamientoFuncs()
{
    if (instanceHolder())
        return;
    instanceHolder() = std::make_unique<TvlrEscalamientoFuncs>();
    EscalamientoFuncs = instanceHolder().get();
}

TvlrSistemaInfo &TvlrEscalamientoFuncs::Sistema()
{
    if (!sistemaHolder())
        sistemaHolder() = std::make_unique<TvlrQtSistemaInfo>();
    return *sistemaHolder();
}

void TvlrEscalamientoFuncs::SetMostrarError(TMostrarError aMostrar)
{
    mostrarErrorHolder() = std::move(aMostrar);
}

void TvlrEscalamientoFuncs::SetSistema(std::unique_ptr<TvlrSistemaInfo> aSistema)
{
    sistemaHolder() = std::move(aSistema);
}

int TvlrEscalamientoFuncs::GetEscalaSistema() const
{
    return qMin(RedondearPar(Sistema().PixelsPerInch() / PpiPorPorcentaje), EscalaMaxima);
}

double TvlrEscalamientoFuncs::GetEscalaMonitorPrincipal() const
{
    return Sistema().PixelsPerInch() / 96.0;
}

int TvlrEscalamientoFuncs::LeerZoom(TvlrForm *) const
{
    // No window keeps a zoom of its own yet, so every window reads as having none.
    return GetEscalaSistema();
}

void TvlrEscalamientoFuncs::EscalarFormaByFormaPrincipal(TvlrForm *aForm)
{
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
            TNotifyEvent onTerminate = std::move(FOnTerminateEscala);
            FOnTerminateEscala = nullptr;
            onTerminate(aForm);
        }
    };
    try {
        int zoom = 0;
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
        if (CompararConPrecision(aForm->ScaleFactor() * 100.0, zoom, PrecisionEscala) != 0) {
            if (zoom <= 0)
                zoom = EscalaMinima;
            aForm->ScaleForPPI(RedondearPar(zoom * PpiPorPorcentaje));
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
    if (CompararConPrecision(aForm->ScaleFactor(), aEscala / 100.0, PrecisionEscala) != 0)
        aForm->ScaleForPPI(RedondearPar(aEscala * PpiPorPorcentaje));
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
    // No window keeps its size yet: every window is handled as one seen for the first time.
    if (!aForm->Scaled()) {
        aForm->resize(RedondearPar(aForm->ClientWidth() * aForm->ScaleFactor()),
                      RedondearPar(aForm->ClientHeight() * aForm->ScaleFactor()));
    }
    const QSize desktop = Sistema().DesktopSize();
    const QSize frame = aForm->frameGeometry().size();
    aForm->move((desktop.width() - frame.width()) / 2, (desktop.height() - frame.height()) / 2);
    AjustarAlEscritorio(aForm);
}

void TvlrEscalamientoFuncs::AjustarAlEscritorio(TvlrForm *aForm) const
{
    const QSize desktop = Sistema().DesktopSize();
    QRect frame = aForm->frameGeometry();
    int left = frame.left();
    int top = frame.top();
    if (left < 0 || left + frame.width() > desktop.width())
        left = 0;
    if (top < 0 || top + frame.height() > desktop.height())
        top = 0;
    aForm->move(left, top);
    const int extraWidth = frame.width() - aForm->width();
    const int extraHeight = frame.height() - aForm->height();
    if (left + frame.width() > desktop.width())
        aForm->resize(desktop.width() - left - extraWidth, aForm->height());
    if (top + frame.height() > desktop.height())
        aForm->resize(aForm->width(), desktop.height() - top - extraHeight);
}

void TvlrEscalamientoFuncs::AjustarFuentes(TvlrForm *aForm, int aEscala) const
{
    const int zoom = aEscala <= 0 ? EscalaMinima : aEscala;
    const QList<QWidget *> widgets = FormControls(aForm);
    for (QWidget *widget : widgets) {
        if (esControlGrafico(widget))
            continue;
        if (qobject_cast<QTextEdit *>(widget)) {
            ponerAlturaFuente(widget, GetHeightFont(8, RedondearPar(aForm->ScaleFactor() * 100.0)));
            continue;
        }
        if (qobject_cast<QTreeView *>(widget))
            ponerAlturaFuente(widget, GetHeightFont(10, zoom));
        else
            ponerAlturaFuente(widget, GetHeightFont(8, zoom));
    }
}

int TvlrEscalamientoFuncs::GetHeightFont(int aOriginalSize, int aEscala) const
{
    const long double ppi = Sistema().PixelsPerInch();
    const long double height = static_cast<long double>(aOriginalSize) * aEscala / ppi * ppi / 72.0L;
    return -static_cast<int>(std::nearbyint(height));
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
    return puntoDeVenta.contains(AClassName);
}

void TvlrEscalamientoFuncs::CargarIcono(TvlrImage *AImagen, int AIcono) const
{
    const QString nombre = nombreImagenDeIcono(AIcono);
    const TvlrVersionSO version = Sistema().OsVersion();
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
    bool ok = false;
    const int valor = aEscala.toInt(&ok);
    if (!ok)
        return false;
    aEscalaValida = valor;
    const int sistema = RedondearPar(Sistema().PixelsPerInch() / PpiPorPorcentaje);
    if (aValidarSistemaOperativo) {
        if (sistema > EscalaMaxima)
            aEscalaValida = EscalaMaxima;
        return true;
    }
    if (aEscalaValida > EscalaMaxima || aEscalaValida < EscalaMinima)
        return false;
    if (sistema > aEscalaValida) {
        QString mensaje = QStringLiteral("No es posible indicar una escala menor a la escala del sistema operativo");
        if (sistema > EscalaMaxima)
            mensaje += QStringLiteral(" o al valor máximo soportado por Velora");
        mensaje += QStringLiteral(" (") + QString::number(GetEscalaSistema()) + QStringLiteral("%).");
        if (mostrarErrorHolder())
            mostrarErrorHolder()(mensaje);
        else
            KitShowDataError(nullptr, mensaje);
        return false;
    }
    return true;
}
