/*
 * Builds the two "Details" windows that a message box opens, and the save-to-file path they share.
 * A static initializer registers MostrarDetalles with the message boxes. MostrarDetalles picks the
 * grid window when the details carry a dataset and the text window otherwise, then prepares and
 * shows it modally. The Guardar button runs btnGuardarClick through ReportarErrores: it asks for a
 * name, confirms an overwrite and the encoding, and GuardarArchivo writes the concrete window's
 * LineasContenido into FFile. The chosen full path is then stored under the current user's key, so
 * the next dialog starts from it.
 */
#include "DetallesFrm.h"

#include "ButtonVlr.h"
#include "DBEditVlrShared.h"
#include "DBGridVlr.h"
#include "DataSetVlr.h"
#include "DetallesMemoFrm.h"
#include "DetallesReglasVlr.h"
#include "EnterAsTabVlr.h"
#include "EscalamientoFuncsVlr.h"
#include "EscalamientoReglasVlr.h"
#include "MessageTexts.h"
#include "PopupMenuVlr.h"
#include "VlrError.h"
#include "XmlRegistryVlr.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QShowEvent>
#include <QStandardPaths>

#include <memory>

namespace {

// Keeps the replaceable save dialog in a function-local static, so it already exists for any
// static initializer that calls SetDialogoGuardarDetalles; an empty function means the Qt dialog
// below is used.
TMostrarDialogoGuardar &DialogoGuardar()
{
    static TMostrarDialogoGuardar mostrar;
    return mostrar;
}

// Runs Qt's own, non-native save dialog with the title, folder, filter and name from aDialogo, and
// writes the first selected path back into aDialogo.FileName; false on cancel or when nothing was
// selected, which leaves FileName as it was.
bool DialogoGuardarQt(QWidget *aParent, TDialogoGuardarVlr &aDialogo)
{
    QFileDialog dialog(aParent, aDialogo.Title, aDialogo.InitialDir, aDialogo.Filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The window asks its own overwrite question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (!aDialogo.FileName.isEmpty())
        dialog.selectFile(aDialogo.FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    aDialogo.FileName = dialog.selectedFiles().constFirst();
    return true;
}

// Registry path under the current user where the last saved name is kept, one path per
// ClaveModulo.
QString ClaveDetalle()
{
    return QStringLiteral("\\Software\\Velora\\") + ClaveModulo + QStringLiteral("\\DetalleRechazos");
}

const QString ValorFileName = QStringLiteral("FileName");

// Where the save dialog starts before anything was saved: the user's documents.
QString CarpetaInicial()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when the documents location is not an existing directory.
    return QFileInfo(documents).isDir() ? documents : QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
}

// Gives each details window its font and a dialog frame with only a title, a system menu and a
// close button.
void ConfigurarVentana(TvlrForm *aForm)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    aForm->setFont(font);
    aForm->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

// A message box's "Details" button opens these windows.
const bool detallesEnBotonDetalles = [] {
    // Runs during static initialization of this unit, so the "Details" button works in any program
    // that links it, without a call from the program.
    SetMsgDlgDetailsWindows(MostrarDetalles);
    return true;
}();

} // namespace

// Named by the kit's link options, so that a program always carries this unit and the
// installation above even when it never names the windows itself.
extern "C" void KornexaVentanasDetalles()
{
}

void SetDialogoGuardarDetalles(TMostrarDialogoGuardar aMostrar)
{
    // Holds for every later save; moving in an empty function restores the Qt dialog.
    DialogoGuardar() = std::move(aMostrar);
}

// ---------------------------------------------------------------------------------------------
// TDetallesBaseForm

TDetallesBaseForm::TDetallesBaseForm(QObject *aOwner)
    : TvlrForm(aOwner)
{
    ConfigurarVentana(this);
    EnterAsTab = new TvlrEnterAsTab(this);
    btnAceptar = new TvlrButton(QStringLiteral("&Aceptar"), this);
    btnAceptar->setObjectName(QStringLiteral("btnAceptar"));
    // Aceptar closes the modal window with mrOk.
    btnAceptar->SetModalResult(mrOk);
    btnGuardar = new TvlrButton(QStringLiteral("&Guardar..."), this);
    btnGuardar->setObjectName(QStringLiteral("btnGuardar"));
    // Save errors are caught here and shown in the kit's data-error box, so an EVlrError never
    // leaves the Qt slot.
    connect(btnGuardar, &QPushButton::clicked, this, [this] { ReportarErrores([this] { btnGuardarClick(); }); });
}

TDetallesBaseForm::~TDetallesBaseForm()
{
    // A file still open is closed but kept on disk.
    Close(false);
}

void TDetallesBaseForm::ReportarErrores(const std::function<void()> &aAccion)
{
    // Only EVlrError is caught; any other exception goes on to the caller.
    try {
        aAccion();
    } catch (const EVlrError &error) {
        KitShowDataError(this, error.message());
    }
}

void TDetallesBaseForm::showEvent(QShowEvent *aEvent)
{
    TvlrForm::showEvent(aEvent);
    // Scales only for a show the application asked for, not one the window system sends on its
    // own, and only when the scaling service exists.
    if (!aEvent->spontaneous() && EscalamientoFuncs)
        EscalamientoFuncs->EscalarDialogo(this, nullptr, false);
}

bool TDetallesBaseForm::LoadFileName(QString &FileName) const
{
    // Returns false without touching FileName when the key cannot be opened or holds no FileName
    // value.
    TxmlRegistry registro;
    registro.SetRootKey(HKEY_CURRENT_USER);
    if (!registro.OpenKey(ClaveDetalle(), false))
        return false;
    const bool existe = registro.ValueExists(ValorFileName);
    if (existe)
        FileName = registro.ReadString(ValorFileName);
    registro.CloseKey();
    return existe;
}

void TDetallesBaseForm::SaveFileNameTipo(const QString &lFileName) const
{
    TxmlRegistry registro;
    registro.SetRootKey(HKEY_CURRENT_USER);
    // Creates the key when needed; a key that cannot be opened leaves the remembered name as it
    // was, without an error.
    if (registro.OpenKey(ClaveDetalle(), true)) {
        registro.WriteString(ValorFileName, lFileName);
        registro.CloseKey();
    }
}

QString TDetallesBaseForm::StripOffPath(const QString &Value)
{
    return DetallesVlr::StripOffPath(Value);
}

void TDetallesBaseForm::CreaArch(const QString &FileName)
{
    // Any file still open from earlier is closed first and kept.
    Close(false);
    FFile.setFileName(FileName);
    // Unbuffered: a write that fails says so at once, with the system's reason.
    if (!FFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw EVlrError(QStringLiteral("Error al tratar de crear: ") + FileName);
    // FFileName and FAbierto are set only after a successful open, so Close and FallaEscritura
    // always refer to the file actually open.
    FFileName = FileName;
    FAbierto = true;
}

void TDetallesBaseForm::Open(const QString &FileName)
{
    Close(false);
    FFile.setFileName(FileName);
    // Read-only; a missing or unreadable file raises the not-found error.
    if (!FFile.open(QIODevice::ReadOnly))
        throw EVlrError(QStringLiteral("No es posible encontrar el archivo."));
    FFileName = FileName;
    FAbierto = true;
}

void TDetallesBaseForm::WriteLine(const QString &s)
{
    // Each line is turned into bytes by BytesArchivo in the encoding that btnGuardarClick chose.
    Escribir(DetallesVlr::BytesArchivo({s}, FCodificacion));
}

void TDetallesBaseForm::Escribir(const QByteArray &aBytes)
{
    // A write the system cut short is tried again for the rest: the second one tells why.
    for (qsizetype escritos = 0; escritos < aBytes.size();) {
        // Example: for 100 bytes, a first write of 60 makes the next call start at byte 60 for the
        // remaining 40; a zero or negative count throws before escritos changes.
        const qint64 n = FFile.write(aBytes.constData() + escritos, aBytes.size() - escritos);
        if (n <= 0)
            FallaEscritura();
        escritos += n;
    }
}

void TDetallesBaseForm::FallaEscritura()
{
    // The message carries the file name and QFile's errorString for the last failure.
    throw EVlrError(QStringLiteral("No fue posible guardar el archivo %1: %2").arg(FFileName, FFile.errorString()));
}

void TDetallesBaseForm::GuardarArchivo(const QString &aNombre, const QStringList &aLineas)
{
    // CreaArch creates or truncates the file, and throws before anything is written when it
    // cannot.
    CreaArch(aNombre);
    try {
        // The bytes InicioArchivo gives for the encoding go first, ahead of every line.
        Escribir(DetallesVlr::InicioArchivo(FCodificacion));
        for (const QString &linea : aLineas)
            WriteLine(linea);
        // The error state is checked after closing too, so a failure there is not taken as a
        // finished save.
        FFile.close();
        if (FFile.error() != QFileDevice::NoError)
            FallaEscritura();
        FAbierto = false;
    } catch (...) {
        // Whatever fails, the partly written file is closed and removed before the error goes on,
        // so no partial file stays under the chosen name.
        FFile.close();
        FAbierto = false;
        QFile::remove(aNombre);
        throw;
    }
}

void TDetallesBaseForm::Close(bool Eliminar)
{
    // With nothing open this does nothing, so the destructor and CreaArch can call it at any time.
    if (!FAbierto)
        return;
    FFile.close();
    FAbierto = false;
    // Eliminar removes the file just closed, by the name it was opened with.
    if (Eliminar)
        QFile::remove(FFileName);
}

void TDetallesBaseForm::btnGuardarClick()
{
    // Each pass opens the dialog once; declining to replace an existing file goes round again with
    // a new dialog.
    for (;;) {
        TDialogoGuardarVlr dialogo;
        QString recordado;
        // A remembered name reopens its folder and shows the name without its extension.
        if (LoadFileName(recordado)) {
            dialogo.FileName = DetallesVlr::NombreSinExtension(recordado);
            dialogo.InitialDir = StripOffPath(recordado);
            dialogo.FilterIndex = 1;
        } else {
            dialogo.FileName = DetallesVlr::NombrePorOmision;
            dialogo.InitialDir = CarpetaInicial();
        }
        // A dialog set through SetDialogoGuardarDetalles takes precedence over the Qt one.
        const bool elegido = DialogoGuardar() ? DialogoGuardar()(this, dialogo) : DialogoGuardarQt(this, dialogo);
        if (!elegido) {
            // On cancel the result is put back to mrNone and nothing is written.
            setResult(mrNone);
            return;
        }
        QString nombre = dialogo.FileName;
        // A bare name goes to the folder the dialog was opened on.
        if (!nombre.isEmpty() && QFileInfo(nombre).isRelative() && !dialogo.InitialDir.isEmpty())
            nombre = QDir(dialogo.InitialDir).filePath(nombre);
        nombre = DetallesVlr::ConExtensionTxt(nombre);
        bool reemplazar = false;
        // The existence test uses the name with its final extension, so it checks the very file
        // that would be written.
        if (QFileInfo::exists(nombre)) {
            if (ConfirmDlgSp(this, DetallesVlr::PreguntaReemplazar(nombre), true) != mrYes)
                continue;
            reemplazar = true;
        }
        if (nombre.isEmpty())
            return;
        const QStringList lineas = LineasContenido();
        // The encoding starts as ANSI on every save; the question appears only when some character
        // of the joined lines does not fit the ANSI code page.
        FCodificacion = DetallesVlr::TCodificacion::Ansi;
        if (!DetallesVlr::CabeEnCodigoAnsi(lineas.join(QChar(u'\n')))) {
            const int respuesta = MessageDlgSp(this, DetallesVlr::PreguntaCodificacion(), mtConfirmation,
                                               ApplicationTitle(), {mbYes, mbNo, mbCancel}, mbYes, mbCancel, 0);
            // Cancel, or closing the question, abandons the save with no file touched; Yes picks
            // UTF-8 and No keeps ANSI.
            if (respuesta != mrYes && respuesta != mrNo) {
                setResult(mrNone);
                return;
            }
            if (respuesta == mrYes)
                FCodificacion = DetallesVlr::TCodificacion::Utf8;
        }
        if (reemplazar) {
            // The old file is removed only now, after every question was answered, so cancelling
            // earlier leaves it intact; Open throws when it cannot be opened.
            Open(nombre);
            Close(true);
        }
        GuardarArchivo(nombre, lineas);
        // The absolute path is remembered, so a name typed relative still reopens its real folder
        // next time.
        SaveFileNameTipo(QFileInfo(nombre).absoluteFilePath());
        // MostrarDetallesGrid reads this flag to decide who frees the window.
        FVengoDeGuardar = true;
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// TDetallesForm

TDetallesForm::TDetallesForm(QObject *aOwner)
    : TDetallesBaseForm(aOwner)
{
    setObjectName(QStringLiteral("DetallesForm"));
    setWindowTitle(QStringLiteral("Detalles"));
    setWindowFlags(windowFlags() | Qt::WindowContextHelpButtonHint);
    resize(336, 163);
    dtsrcDetalles = new TDataSource(this);
    dtsrcDetalles->setObjectName(QStringLiteral("dtsrcDetalles"));
    grdDetalles = new TvlrDBGrid(this);
    grdDetalles->setObjectName(QStringLiteral("grdDetalles"));
    grdDetalles->setGeometry(8, 8, 320, 120);
    // A read-only grid that selects whole rows.
    grdDetalles->SetReadOnly(true);
    grdDetalles->SetOptions(dgTitles | dgColLines | dgRowLines | dgTabs | dgRowSelect);
    grdDetalles->setTextElideMode(Qt::ElideRight);
    grdDetalles->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grdDetalles->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette titulos = grdDetalles->horizontalHeader()->palette();
    titulos.setColor(QPalette::Button, KitButtonFaceColour());
    grdDetalles->horizontalHeader()->setPalette(titulos);
    grdDetalles->SetUsarScrollHrz(false);
    grdDetalles->SetPopupMenuCtx(true);
    grdDetalles->SetDataSource(dtsrcDetalles);
    lblFooter = new QLabel(this);
    lblFooter->setObjectName(QStringLiteral("lblFooter"));
    lblFooter->setGeometry(8, 140, 150, 13);
    lblFooter->hide();
    btnAceptar->setGeometry(166, 136, 75, 25);
    btnGuardar->setGeometry(253, 136, 75, 25);
    setTabOrder(grdDetalles, btnAceptar);
    setTabOrder(btnAceptar, btnGuardar);

    // The kit's menus need the suite's resource library; the window works without them.
    try {
        // Menus that cannot be loaded raise EVlrError, which is dropped here.
        AsignarPopupMenus(this);
    } catch (const EVlrError &) {
    }
    grdDetalles->SetHelpContext(1000);
    btnAceptar->SetHelpContext(1001);
    btnGuardar->SetHelpContext(1010);
}

void TDetallesForm::Preparar(const TMsgDlgDetails &aDetails)
{
    if (!aDetails.Caption.isEmpty())
        setWindowTitle(aDetails.Caption);
    FVengoDeGuardar = false;
    grdDetalles->resize(aDetails.MinWidth, aDetails.MinHeight);
    grdDetalles->SetHelpContext(aDetails.HelpCtx);
    const QRect grid = grdDetalles->geometry();
    // Example: with MinWidth 320 and MinHeight 120 and the grid at (8, 8), top is 136, Guardar
    // moves to x 253, Aceptar to 253 - 75 - 12 = 166, and the window is fixed at 341 by 169, the
    // sizes the constructor starts with.
    const int top = grid.y() + grid.height() + 8;
    btnGuardar->move(grid.x() + grid.width() - btnGuardar->width(), top);
    btnAceptar->move(btnGuardar->x() - btnGuardar->width() - 12, top);
    setFixedSize(grid.x() + grid.width() + 13, btnGuardar->y() + btnGuardar->height() + 8);

    // Kept as a pointer for LineasContenido; nothing here deletes it.
    FDataSet = aDetails.Dataset;
    FFooter = aDetails.Footer;
    grdDetalles->SetUseFields(true);
    dtsrcDetalles->SetDataSet(FDataSet);
    QList<DetallesVlr::TConfColumna> columnas;
    // Columns are applied only when there is a dataset and LeerConfGrid accepts ConfGrid; each
    // named field gets its title and width and is made visible, and an error from FieldByName for
    // an unknown name goes on to the caller.
    if (FDataSet && DetallesVlr::LeerConfGrid(aDetails.ConfGrid, &columnas)) {
        for (const DetallesVlr::TConfColumna &columna : std::as_const(columnas)) {
            TField *field = FDataSet->FieldByName(columna.Campo);
            bool ok = false;
            const int ancho = columna.Ancho.trimmed().toInt(&ok);
            // ok is false for a width that is not an integer after trimming: " 80 " is accepted,
            // "80px" raises.
            if (!ok)
                throw EVlrError(QStringLiteral("'%1' no es un valor entero válido.").arg(columna.Ancho));
            field->SetDisplayLabel(columna.Titulo);
            field->SetDisplayWidth(ancho);
            field->SetVisible(true);
        }
        // The fields changed: the grid takes their new labels and widths.
        grdDetalles->SetUseFields(false);
        grdDetalles->SetUseFields(true);
    }
    if (!aDetails.Footer.isEmpty()) {
        int conteo = 0;
        // Moving to the last record and back before RecordCount leaves the cursor on the first
        // record; a missing or closed dataset counts as 0.
        if (FDataSet && FDataSet->Active()) {
            FDataSet->Last();
            FDataSet->First();
            conteo = FDataSet->RecordCount();
        }
        lblFooter->setText(DetallesVlr::LineaConteo(conteo, aDetails.Footer));
        lblFooter->adjustSize();
        lblFooter->show();
        // The count line sits at the grid's left edge, 4 pixels above the top of the buttons.
        lblFooter->move(grid.x(), btnGuardar->y() - 4);
    }
}

QStringList TDetallesForm::LineasContenido() const
{
    QStringList lineas;
    // No dataset, or a closed one, gives an empty list, so the file holds only the bytes from
    // InicioArchivo.
    if (!FDataSet || !FDataSet->Active())
        return lineas;
    // Rows are read as they stand, without moving the dataset or its grid.
    const int filas = FDataSet->RecordCount();
    QStringList textos;
    for (int fila = 0; fila < filas; ++fila) {
        textos.clear();
        for (int i = 0; i < FDataSet->FieldCount(); ++i)
            textos.append(TextoCeldaVlr(FDataSet, fila, FDataSet->Fields(i)));
        lineas.append(DetallesVlr::LineaRegistro(textos));
    }
    // An empty line separates the records from the count line, which is added only when a footer
    // was given.
    lineas.append(QString());
    if (!FFooter.isEmpty())
        lineas.append(lblFooter->text());
    return lineas;
}

void MostrarDetallesGrid(QWidget *aOwner, const TMsgDlgDetails &aDetails)
{
    // An exception from Preparar leaves before exec, and the unique_ptr frees the window.
    auto form = std::make_unique<TDetallesForm>(aOwner);
    form->Preparar(aDetails);
    form->exec();
    // A window a file was saved from goes with its owner, its parent from here on.
    if (form->VengoDeGuardar() && aOwner)
        (void)form.release();
}

void MostrarDetalles(QWidget *aOwner, const TMsgDlgDetails &aDetails)
{
    // A non-null Dataset picks the grid window; otherwise the text window shows aDetails.Footer as
    // its text.
    if (aDetails.Dataset)
        MostrarDetallesGrid(aOwner, aDetails);
    else
        MostrarDetallesMemo(aOwner, aDetails);
}
