#include "MttoConexionesFrm.h"

#include "ActionListVlr.h"
#include "ApplicationVlr.h"
#include "AyudaContexto.h"
#include "ButtonVlr.h"
#include "ComputerName.h"
#include "ConexionesVlr.h"
#include "DBComboBoxVlr.h"
#include "DBEditVlr.h"
#include "DialogsSp.h"
#include "EjecutarYEsperar.h"
#include "ProcessLauncher.h"
#include "SharedFilePermissions.h"
#include "TextVlr.h"
#include "UNetResources.h"
#include "VersionesSis.h"
#include "XmlRegistryVlr.h"
#include "XmlStorageVlr.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStringListModel>
#include <QTimer>

namespace {

// From the window being shown to the start of the server walk.
constexpr int kInicioBusquedaMs = 200;

const QString ParametrosIcacls = QStringLiteral(
    "C:\\ProgramData\\Velora\\ProgramData.xml /inheritance:r /remove:g *S-1-1-0 /remove:g *S-1-5-32-545 "
    "/grant:r *S-1-5-32-544:F /grant:r *S-1-5-32-545:RX");

QLabel *CrearEtiqueta(QWidget *aForm, const char *aNombre, const QString &aCaption, QRect aGeometria)
{
    auto *label = new QLabel(aCaption, aForm);
    label->setObjectName(QString::fromLatin1(aNombre));
    // Labels size themselves to their caption, so a font wider than the designed one never clips it.
    label->move(aGeometria.topLeft());
    label->adjustSize();
    return label;
}

} // namespace

int EjecutarDialogo(const QStringList &aArgumentos)
{
    auto dialogo = std::make_unique<TMttoConexionesForm>(aArgumentos);
    // The application's main window: a normal top-level window with no owner, so that taskbars
    // give it a button; its message boxes stay owned by it.
    dialogo->setWindowFlags((dialogo->windowFlags() & ~Qt::WindowType_Mask) | Qt::Window);
    SetMainForm(dialogo.get());
    // Queued, and not when a handler ends the process itself ("Cancelar", Esc, a save): the destroy
    // step runs then, and an error box it shows would find the loop told to quit and close unseen.
    QObject::connect(
        dialogo.get(), &QDialog::finished, qApp,
        [] {
            if (!AplicacionTerminando())
                QCoreApplication::quit();
        },
        Qt::QueuedConnection);
    dialogo->show();
    QApplication::exec();

    // Closed through its frame: the destroy step runs before the process ends.
    const bool buscando = dialogo->BuscandoServidores();
    dialogo.reset();
    // A walk still waiting on the network must not run into the libraries' exit-time teardown:
    // the process ends the way the dialog's own handlers end it.
    if (buscando)
        TerminarAplicacion(0);
    return 0;
}

TMttoConexionesForm::TMttoConexionesForm(const QStringList &aArgumentos, QObject *aOwner)
    : TDlgTemplateForm(aOwner)
    , FArgumentos(aArgumentos)
{
    CrearComponentes();
    RunCreationStep();
}

TMttoConexionesForm::~TMttoConexionesForm()
{
    FBusqueda.reset();
    FormDestroy();
    if (helpEvent)
        qApp->removeEventFilter(helpEvent);
}

void TMttoConexionesForm::CrearComponentes()
{
    setWindowTitle(QStringLiteral("Nueva conexión"));
    setFixedSize(415, 123);
    if (const QScreen *pantalla = QGuiApplication::primaryScreen())
        move(pantalla->availableGeometry().center() - rect().center());

    actnlstVlr = new TvlrActionList(this);
    actnlstVlr->setObjectName(QStringLiteral("actnlstVlr"));
    actnAceptar = new QAction(QStringLiteral("&Aceptar"), this);
    actnAceptar->setObjectName(QStringLiteral("actnAceptar"));

    lblNombre = CrearEtiqueta(this, "lblNombre", QStringLiteral("&Nombre:"), {8, 40, 41, 13});
    edtNombre = new TvlrDBEdit(this);
    edtNombre->setObjectName(QStringLiteral("edtNombre"));
    edtNombre->setGeometry(108, 36, 209, 21);
    edtNombre->SetTipoNombre(true);

    lblTipoAcceso = CrearEtiqueta(this, "lblTipoAcceso", QStringLiteral("&Tipo de conexión:"), {8, 12, 85, 13});
    cmbxTipoAcceso = new TvlrDBComboBox(this);
    cmbxTipoAcceso->setObjectName(QStringLiteral("cmbxTipoAcceso"));
    cmbxTipoAcceso->setGeometry(108, 8, 209, 21);
    cmbxTipoAcceso->SetStyle(TvlrDBComboBox::csDropDownList);
    cmbxTipoAcceso->addItems({QStringLiteral("Local"), QStringLiteral("Remota")});
    cmbxTipoAcceso->setCurrentIndex(0);
    cmbxTipoAcceso->setMaxVisibleItems(8);
    cmbxTipoAcceso->SetDropDownWidth(207);
    cmbxTipoAcceso->SetAllowClearKey(false);

    lblNombreServer = CrearEtiqueta(this, "lblNombreServer", QStringLiteral("&Servidor:"), {8, 68, 44, 13});
    lblNombreServer->setEnabled(false);

    lblDirDatos = CrearEtiqueta(this, "lblDirDatos", QStringLiteral("&Carpeta de datos:"), {8, 96, 88, 13});
    edtDirDatos = new TvlrDBEdit(this);
    edtDirDatos->setObjectName(QStringLiteral("edtDirDatos"));
    edtDirDatos->setGeometry(108, 92, 209, 21);
    edtDirDatos->SetTipoNombre(true);

    cmbxNombreServer = new TvlrDBComboBox(this);
    cmbxNombreServer->setObjectName(QStringLiteral("cmbxNombreServer"));
    cmbxNombreServer->setGeometry(108, 64, 209, 21);
    cmbxNombreServer->SetStyle(TvlrDBComboBox::csDropDown);
    cmbxNombreServer->setMaxVisibleItems(8);
    cmbxNombreServer->SetDropDownWidth(207);
    cmbxNombreServer->SetAllowClearKey(false);
    cmbxNombreServer->SetEtiqueta(lblNombreServer);
    cmbxNombreServer->SetUseHomeEndKeys(false);
    cmbxNombreServer->setEnabled(false);

    lblTipoAcceso->setBuddy(cmbxTipoAcceso);
    lblNombre->setBuddy(edtNombre);
    lblNombreServer->setBuddy(cmbxNombreServer);
    lblDirDatos->setBuddy(edtDirDatos);

    btnAceptar->move(332, 8);
    btnAceptar->SetModalResult(mrNone);
    btnAceptar->SetAction(actnAceptar);
    btnCancelar->move(332, 36);

    btnEliminar = new TvlrButton(QStringLiteral("&Eliminar..."), this);
    btnEliminar->setObjectName(QStringLiteral("btnEliminar"));
    btnEliminar->setGeometry(332, 64, 75, 22);
    btnEliminar->setVisible(false);

    setTabOrder(cmbxTipoAcceso, edtNombre);
    setTabOrder(edtNombre, cmbxNombreServer);
    setTabOrder(cmbxNombreServer, edtDirDatos);
    setTabOrder(edtDirDatos, btnAceptar);
    setTabOrder(btnAceptar, btnCancelar);
    setTabOrder(btnCancelar, btnEliminar);
    cmbxTipoAcceso->setFocus();

    helpEvent = new TvlrHelpKeyFilter(this);
    helpEvent->setObjectName(QStringLiteral("helpEvent"));
    qApp->installEventFilter(helpEvent);
    SetApplicationHelpEvent(helpEventHelp);

    actnlstVlr->SetOnUpdate([this](QAction *Action, bool &Handled) { actnlstVlrUpdate(Action, Handled); });
    actnlstVlr->AddAction(actnAceptar, [this](QAction *Sender) { actnAceptarUpdate(Sender); });
    connect(actnAceptar, &QAction::triggered, this, [this] { MostrarErrores([this] { actnAceptarExecute(); }); });
    connect(btnCancelar, &QPushButton::clicked, this, [this] { MostrarErrores([this] { btnCancelarClick(); }); });
    connect(btnEliminar, &QPushButton::clicked, this, [this] { MostrarErrores([this] { btnEliminarClick(); }); });
}

void TMttoConexionesForm::FormCreate()
{
    TDlgTemplateForm::FormCreate();
    SetApplicationHelpFile(HelpFileBesideProgram());
    SetAplicarEscalaVisual(false);

    cmbxTipoAcceso->SetHelpContext(150);
    edtNombre->SetHelpContext(151);
    cmbxNombreServer->SetHelpContext(152);
    edtDirDatos->SetHelpContext(154);
    btnEliminar->SetHelpContext(155);
    actnAceptar->setProperty("HelpContext", 1001);

    FConexiones = new TvlrConexiones(this, [](const QString &mensaje) { WarningDlgSp(nullptr, mensaje); });
    FcmbxOutput = std::make_unique<TvlrDBComboBox>();
    // Never shown: its names are kept as plain strings, not as a display item each.
    FcmbxOutput->setModel(new QStringListModel(FcmbxOutput.get()));

    const QString nombre = FArgumentos.value(0);
    if (TrimControl(nombre).isEmpty()) {
        // A list that cannot be read still leaves a dialog that registers: the error is shown,
        // and a name stored meanwhile is refused when the change is applied.
        try {
            ActualizarNombres();
        } catch (...) {
            PrepararModo(true);
            throw;
        }
        PrepararModo(true);
    } else {
        ActualizarNombres();
        FConexiones->SetConexionActual(nombre);
        PrepararModo(false);
    }
}

void TMttoConexionesForm::PrepararModo(bool AEsAlta)
{
    FEsAlta = AEsAlta;
    if (FEsAlta) {
        edtNombre->setText(QStringLiteral("Local"));
        edtDirDatos->setText(QStringLiteral("C:\\Velora datos\\"));
    } else {
        setWindowTitle(QStringLiteral("Abrir conexión"));
        btnEliminar->setVisible(true);
    }
    edtNombre->SetNoEditable(!FEsAlta);

    // The network may take seconds to answer: the dialog is shown meanwhile and the names join
    // the server box when the walk ends. The walk begins once the window is up: loading Samba's
    // libraries at the same time would hold up the toolkit's own loading while it is shown.
    FBusqueda = std::make_unique<TBusquedaServidores>(
        this, [this](const QStringList &aServidores) { ServidoresEncontrados(aServidores); },
        NetResourceProviders(), true);

    if (!FEsAlta) {
        cmbxTipoAcceso->setCurrentIndex(FConexiones->TipoAcceso() != TTipoAcceso::taRemoto ? 0 : 1);
        edtNombre->setText(FConexiones->ConexionActual());
        cmbxNombreServer->SetText(FConexiones->ServerName());
        edtDirDatos->setText(FConexiones->DirDatos());
    }
}

void TMttoConexionesForm::showEvent(QShowEvent *aEvent)
{
    TDlgTemplateForm::showEvent(aEvent);
    QTimer::singleShot(kInicioBusquedaMs, this, [this] {
        if (FBusqueda)
            FBusqueda->Comenzar();
    });
}

bool TMttoConexionesForm::BuscandoServidores() const
{
    return FBusqueda && FBusqueda->EnCurso();
}

void TMttoConexionesForm::ServidoresEncontrados(const QStringList &aServidores)
{
    // Adding to an empty box selects its first entry, which would replace the text.
    const QString texto = cmbxNombreServer->currentText();
    QLineEdit *edit = cmbxNombreServer->lineEdit();
    const int cursor = edit ? edit->cursorPosition() : 0;
    const int inicioSeleccion = edit ? edit->selectionStart() : -1;
    const int largoSeleccion = edit ? edit->selectionLength() : 0;
    const bool cursorAlInicio = edit && inicioSeleccion >= 0 && cursor == inicioSeleccion;

    cmbxNombreServer->addItems(aServidores);
    if (const std::optional<QString> equipo = ComputerName()) {
        const int propio = cmbxNombreServer->FindEntry(*equipo);
        if (propio >= 0)
            cmbxNombreServer->removeItem(propio);
    }

    if (cmbxNombreServer->currentText() != texto || cmbxNombreServer->currentIndex() >= 0)
        cmbxNombreServer->SetText(texto);
    if (edit) {
        if (largoSeleccion > 0) {
            const int fin = inicioSeleccion + largoSeleccion;
            edit->setSelection(cursorAlInicio ? fin : inicioSeleccion, cursorAlInicio ? -largoSeleccion : largoSeleccion);
        } else {
            edit->setCursorPosition(cursor);
        }
    }
}

void TMttoConexionesForm::actnlstVlrUpdate(QAction *, bool &)
{
    const bool remota = cmbxTipoAcceso->currentIndex() == 1;
    cmbxNombreServer->setEnabled(remota);
    if (!remota && !cmbxNombreServer->currentText().isEmpty())
        cmbxNombreServer->SetText(QString());
}

void TMttoConexionesForm::actnAceptarUpdate(QAction *Sender)
{
    const int tipo = cmbxTipoAcceso->currentIndex();
    Sender->setEnabled(!TrimControl(edtNombre->text()).isEmpty() && !TrimControl(edtDirDatos->text()).isEmpty()
                       && (tipo == 0 || (tipo == 1 && !TrimControl(cmbxNombreServer->currentText()).isEmpty())));
}

void TMttoConexionesForm::ActualizarNombres()
{
    QStringList nombres;   // the first call loads the catalogue
    FConexiones->GetNames(nombres);
    FcmbxOutput->clear();
    FcmbxOutput->addItems(nombres);
    FcmbxOutput->setCurrentIndex(-1);
}

void TMttoConexionesForm::actnAceptarExecute()
{
    const QString nombre = edtNombre->text();
    if (FEsAlta && FcmbxOutput->FindEntry(nombre) >= 0) {
        ErrorDlgSp(this, QStringLiteral("La conexión \"") + nombre + QStringLiteral("\" ya se encuentra registrada."));
        edtNombre->setFocus();
        return;
    }

    const TTipoAcceso tipoAcceso =
        cmbxTipoAcceso->currentIndex() == 0 ? TTipoAcceso::taLocal : TTipoAcceso::taRemoto;

    QString carpeta = edtDirDatos->text();
    if (carpeta.contains(u'/')) {
        if (!carpeta.endsWith(u'/'))
            carpeta += u'/';
    } else if (!carpeta.endsWith(u'\\')) {
        carpeta += u'\\';
    }
    edtDirDatos->setText(carpeta);

    QString servidor = cmbxNombreServer->currentText();
    servidor.replace(u'/', u':');

    // The change is applied to the list as stored now, not as it was when the dialog opened: what
    // other programs registered meanwhile is kept, and a name they took is refused.
    const bool alta = FEsAlta;
    const TvlrConexiones::TResultadoCambio resultado = FConexiones->Aplicar([&] {
        if (!alta)
            FConexiones->Delete(nombre);
        return FConexiones->Add(nombre, tipoAcceso, servidor, TProtocolo::prTCP, carpeta);
    });
    ActualizarNombres();
    switch (resultado) {
    case TvlrConexiones::TResultadoCambio::Guardado:
        TerminarAplicacion(alta ? 1 : 2);
        break;
    case TvlrConexiones::TResultadoCambio::Rechazado:
        ErrorDlgSp(this, MensajeNoRegistrada(nombre));
        break;
    case TvlrConexiones::TResultadoCambio::NoGuardado:
        ErrorDlgSp(this, MensajeNoGuardado(QStringLiteral("guardar"), nombre, TvlrConexiones::ArchivoDeConexiones(),
                                           FConexiones->MotivoNoGuardado(), FConexiones->GrupoConPermiso()));
        break;
    }
}

void TMttoConexionesForm::btnEliminarClick()
{
    const QString nombre = edtNombre->text();
    if (ConfirmDlgSp(this, QStringLiteral("¿Desea eliminar permanentemente la conexión ") + nombre + u'?', true)
        != mrYes)
        return;
    const TvlrConexiones::TResultadoCambio resultado = FConexiones->Aplicar([&] {
        FConexiones->Delete(nombre);
        return true;
    });
    ActualizarNombres();
    if (resultado == TvlrConexiones::TResultadoCambio::Guardado)
        TerminarAplicacion(3);
    else
        ErrorDlgSp(this, MensajeNoGuardado(QStringLiteral("eliminar"), nombre, TvlrConexiones::ArchivoDeConexiones(),
                                           FConexiones->MotivoNoGuardado(), FConexiones->GrupoConPermiso()));
}

void TMttoConexionesForm::btnCancelarClick()
{
    TerminarAplicacion(0);
}

void TMttoConexionesForm::FormDestroy()
{
    MostrarErrores([this] {
        // The catalogue's registry serves when the file still holds what it read or wrote, so the
        // switch is read from the file as it is now without parsing it again.
        std::unique_ptr<TxmlRegistry> propio;
        TxmlRegistry *registro = nullptr;
        if (FConexiones) {
            registro = &FConexiones->Registro(KEY_READ);
        } else {
            propio = std::make_unique<TxmlRegistry>();
            propio->SetRootKey(HKEY_LOCAL_MACHINE);
            registro = propio.get();
        }
        CargarVersiones();
        const QString clave = QStringLiteral("\\Software\\Velora\\Instalación\\") + QString::number(AnioVersion);
        if (!registro->OpenKey(clave, false) || registro->ReadInteger(QStringLiteral("ConexionesSeguras")) != 1)
            return;
        // Without the Windows tool the same rights are set with the file system's own calls; as
        // with the tool, a refusal is not reported.
        if (ProcessLauncher().IsAvailable(QStringLiteral("icacls.exe")))
            EjecutarYEsperar(this, QStringLiteral("icacls.exe"), ParametrosIcacls, false);
        else
            RestrictSharedFileWrites(TvlrConexiones::ArchivoDeConexiones(),
                                     TvlrAppXMLFileStorage::HistoryName(TvlrConexiones::ArchivoDeConexiones(), 1));
    });
}
