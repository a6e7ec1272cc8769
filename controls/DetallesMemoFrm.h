#pragma once

#include "DetallesFrm.h"

class QPlainTextEdit;
class TvlrEditPopupMenu;

// A long technical text in a read-only box, with an optional save button.
class TDetallesMemoForm : public TDetallesBaseForm
{
    Q_OBJECT

public:
    explicit TDetallesMemoForm(QObject *aOwner);

    // Caption, buttons, text, requested size, wrapping and scroll bars, before showing.
    void Preparar(const TMsgDlgDetails &aDetails);

    QPlainTextEdit *mmTexto = nullptr;
    TvlrEditPopupMenu *vlrEditPopupMenu = nullptr;

protected:
    QStringList LineasContenido() const override;
    void showEvent(QShowEvent *aEvent) override;
    void resizeEvent(QResizeEvent *aEvent) override;

private:
    void Anclar();

    QString FTexto;
    int FClientWidth = 0;
    int FClientHeight = 0;
};

void MostrarDetallesMemo(QWidget *aOwner, const TMsgDlgDetails &aDetails);
