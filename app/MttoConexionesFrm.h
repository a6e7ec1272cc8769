#pragma once

#include "DlgTemplateFrm.h"

#include <QStringList>

#include <memory>

class QAction;
class QLabel;
class TvlrActionList;
class TvlrConexiones;
class TvlrDBComboBox;
class TvlrDBEdit;
class TvlrHelpKeyFilter;
class TBusquedaServidores;

// The utility's only window: registers a new connection, or shows the one named on the command
// line to change or delete it. Accepting or deleting rewrites the stored list and ends the process
// with its exit code.
class TMttoConexionesForm : public TDlgTemplateForm
{
    Q_OBJECT

public:
    // aArgumentos: the program's arguments after its name; the first one is a connection name.
    explicit TMttoConexionesForm(const QStringList &aArgumentos, QObject *aOwner = nullptr);
    ~TMttoConexionesForm() override;

    TvlrActionList *actnlstVlr = nullptr;
    QAction *actnAceptar = nullptr;
    QLabel *lblNombre = nullptr;
    TvlrDBEdit *edtNombre = nullptr;
    QLabel *lblTipoAcceso = nullptr;
    TvlrDBComboBox *cmbxTipoAcceso = nullptr;
    QLabel *lblNombreServer = nullptr;
    QLabel *lblDirDatos = nullptr;
    TvlrDBEdit *edtDirDatos = nullptr;
    TvlrDBComboBox *cmbxNombreServer = nullptr;
    TvlrButton *btnEliminar = nullptr;

    bool EsAlta() const { return FEsAlta; }
    TvlrConexiones *Conexiones() const { return FConexiones; }
    const TvlrDBComboBox *NombresRegistrados() const { return FcmbxOutput.get(); }
    // True while the network's servers have not reached the server box yet.
    bool BuscandoServidores() const;

    void actnlstVlrUpdate(QAction *Action, bool &Handled);
    void actnAceptarUpdate(QAction *Sender);
    void actnAceptarExecute();
    void btnEliminarClick();
    void btnCancelarClick();

protected:
    void FormCreate() override;
    void FormDestroy();
    void showEvent(QShowEvent *aEvent) override;

private:
    void CrearComponentes();
    void PrepararModo(bool AEsAlta);
    // The hidden name list follows the catalogue.
    void ActualizarNombres();
    // The walk's names join the server box, leaving what the user typed or chose there.
    void ServidoresEncontrados(const QStringList &aServidores);

    QStringList FArgumentos;
    bool FEsAlta = false;
    TvlrConexiones *FConexiones = nullptr;
    std::unique_ptr<TvlrDBComboBox> FcmbxOutput;
    TvlrHelpKeyFilter *helpEvent = nullptr;
    std::unique_ptr<TBusquedaServidores> FBusqueda;
};

// Shows the dialog for aArgumentos as the application's main window and runs the message loop.
// Accepting, deleting and cancelling end the process from their handlers; when the dialog is
// closed through its frame the loop ends, the dialog is destroyed and the result is 0.
int EjecutarDialogo(const QStringList &aArgumentos);

