/*
 * Shows a long text from a message's details in a read-only box, with Aceptar and an optional
 * Guardar that reuse the base window's save path. Preparar fills in the text, places the buttons
 * at design positions scaled by the window's pixels per inch, and stores the requested size.
 * showEvent applies that size when the window is shown, and resizeEvent then stretches the text
 * and moves the buttons along with the window. Saving writes the text exactly as given.
 */
#include "DetallesMemoFrm.h"

#include "ButtonVlr.h"
#include "NumFuncs.h"
#include "PopupMenuVlr.h"
#include "VlrError.h"

#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QShowEvent>

#include <memory>

namespace {

// Design places at 96 pixels per inch.
constexpr int LeftBotonDerecho = 387;
constexpr int LeftBotonIzquierdo = 307;

} // namespace

TDetallesMemoForm::TDetallesMemoForm(QObject *aOwner)
    : TDetallesBaseForm(aOwner)
{
    setObjectName(QStringLiteral("DetallesMemoForm"));
    setWindowTitle(QStringLiteral("Detalles técnicos"));
    resize(469, 115);
    mmTexto = new QPlainTextEdit(this);
    mmTexto->setObjectName(QStringLiteral("mmTexto"));
    mmTexto->setReadOnly(true);
    mmTexto->setGeometry(8, 8, 453, 70);
    mmTexto->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmTexto->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    btnAceptar->setGeometry(LeftBotonIzquierdo, 84, 75, 25);
    btnGuardar->setGeometry(LeftBotonDerecho, 84, 75, 25);
    setTabOrder(mmTexto, btnAceptar);
    setTabOrder(btnAceptar, btnGuardar);

    try {
        vlrEditPopupMenu = new TvlrEditPopupMenu(this);
        vlrEditPopupMenu->setObjectName(QStringLiteral("vlrEditPopupMenu"));
        mmTexto->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(mmTexto, &QWidget::customContextMenuRequested, this, [this](const QPoint &aPos) {
            // The menu is told which box it serves before it pops up at the clicked point.
            vlrEditPopupMenu->setProperty("PopupComponent", QVariant::fromValue<QObject *>(mmTexto));
            vlrEditPopupMenu->popup(mmTexto->mapToGlobal(aPos));
        });
        AsignarPopupMenus(this);
    } catch (const EVlrError &) {
        // Without the suite's resource library the text keeps its own menu.
    }
    btnAceptar->SetHelpContext(1001);
    mmTexto->setProperty("HelpContext", 1000);
}

void TDetallesMemoForm::Preparar(const TMsgDlgDetails &aDetails)
{
    if (!aDetails.Caption.isEmpty())
        setWindowTitle(aDetails.Caption);
    // MulDiv scales a 96-ppi position: 387 at 144 pixels per inch gives about 580.
    const auto escalado = [this](int aValor) { return MulDiv(aValor, PixelsPerInch(), 96); };
    if (aDetails.ShowBtnGuardar) {
        btnGuardar->show();
        btnGuardar->move(escalado(LeftBotonDerecho), btnGuardar->y());
        btnAceptar->move(escalado(LeftBotonIzquierdo), btnAceptar->y());
    } else {
        btnGuardar->hide();
        // Without Guardar, Aceptar takes the rightmost place.
        btnAceptar->move(escalado(LeftBotonDerecho), btnAceptar->y());
    }
    FTexto = aDetails.Footer;
    mmTexto->setPlainText(aDetails.Footer);
    // The requested size is stored here and applied, scaled, in showEvent.
    FClientWidth = aDetails.MinWidth;
    FClientHeight = aDetails.MinHeight;
    mmTexto->setLineWrapMode(aDetails.WrapText ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    mmTexto->setHorizontalScrollBarPolicy(aDetails.ScrollBarH ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    mmTexto->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void TDetallesMemoForm::showEvent(QShowEvent *aEvent)
{
    TDetallesBaseForm::showEvent(aEvent);
    if (aEvent->spontaneous())
        return;
    const auto escalado = [this](int aValor) { return MulDiv(aValor, PixelsPerInch(), 96); };
    // A zero or negative MinWidth or MinHeight keeps the designed size.
    if (FClientWidth > 0 && FClientHeight > 0)
        resize(escalado(FClientWidth), escalado(FClientHeight));
}

void TDetallesMemoForm::resizeEvent(QResizeEvent *aEvent)
{
    TDetallesBaseForm::resizeEvent(aEvent);
    // The first resize has no valid old size and is skipped; after that, widening by 40 pixels
    // widens the text by 40 and moves both buttons 40 to the right.
    if (aEvent->oldSize().isValid() && aEvent->oldSize() != aEvent->size()) {
        // The text follows every side; the buttons keep their distance to the right and bottom.
        const QSize delta = aEvent->size() - aEvent->oldSize();
        mmTexto->resize(mmTexto->size() + delta);
        for (QWidget *boton : {static_cast<QWidget *>(btnAceptar), static_cast<QWidget *>(btnGuardar)})
            boton->move(boton->pos() + QPoint(delta.width(), delta.height()));
    }
}

QStringList TDetallesMemoForm::LineasContenido() const
{
    // The text goes out as one line, its own line breaks kept as they were given.
    return {FTexto};
}

void MostrarDetallesMemo(QWidget *aOwner, const TMsgDlgDetails &aDetails)
{
    // The window is always destroyed after exec, whether or not a file was saved.
    const auto form = std::make_unique<TDetallesMemoForm>(aOwner);
    form->Preparar(aDetails);
    form->exec();
}
