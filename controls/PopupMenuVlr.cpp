#include "PopupMenuVlr.h"

#include "CalculadoraFrm.h"
#include "DBEditCalc.h"
#include "DataSetVlr.h"
#include "DialogsSp.h"
#include "FormVlr.h"
#include "ImageCollectionVlr.h"
#include "ImgLstVlr.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QMimeData>

namespace {

constexpr int SinImagen = -1;

// The line edit inside a combo box or spin box stands for its box.
QWidget *CajaDe(QWidget *aControl)
{
    if (qobject_cast<QLineEdit *>(aControl) && aControl->parentWidget()
        && (qobject_cast<QComboBox *>(aControl->parentWidget())
            || qobject_cast<QAbstractSpinBox *>(aControl->parentWidget())))
        return aControl->parentWidget();
    return aControl;
}

QString TextoDeCaja(QWidget *aCaja)
{
    if (QLineEdit *editor = EditorDeCaja(aCaja))
        return editor->text();
    if (auto *combo = qobject_cast<QComboBox *>(aCaja))
        return combo->currentText();
    return QString();
}

// Runs the box's own slot aSlot, so that a kit box's guarded cut, paste and undo (which hide the
// line edit's) are the ones that run; a box without that slot has it run by its line edit.
void Invocar(QWidget *aCaja, const char *aSlot)
{
    const QByteArray firma = QByteArray(aSlot) + "()";
    const int indice = aCaja->metaObject()->indexOfMethod(firma.constData());
    if (indice >= 0) {
        aCaja->metaObject()->method(indice).invoke(aCaja);
        return;
    }
    if (QLineEdit *editor = EditorDeCaja(aCaja)) {
        const int delEditor = editor->metaObject()->indexOfMethod(firma.constData());
        if (delEditor >= 0)
            editor->metaObject()->method(delEditor).invoke(editor);
    }
}

// A read-only box changes through none of its paths: the plain line edit's own cut and paste
// would otherwise change it.
bool EditorSoloLectura(QWidget *aCaja)
{
    QLineEdit *editor = EditorDeCaja(aCaja);
    return editor && editor->isReadOnly();
}

// The box's published DataSource, when it is declared of the data-source class.
TDataSource *FuenteDeDatos(const QObject *aCaja)
{
    const QMetaObject *clase = aCaja->metaObject();
    const int indice = clase->indexOfProperty("DataSource");
    if (indice < 0)
        return nullptr;
    const QMetaProperty propiedad = clase->property(indice);
    const QMetaObject *declarada = propiedad.metaType().metaObject();
    if (!declarada || !declarada->inherits(&TDataSource::staticMetaObject))
        return nullptr;
    return qobject_cast<TDataSource *>(propiedad.read(aCaja).value<QObject *>());
}

// A bound box whose record did not go into editing must not lose more characters.
bool RegistroSinEditar(const TDataSource *aFuente)
{
    const TDataSet *datos = aFuente ? aFuente->DataSet() : nullptr;
    return datos && datos->Active() && datos->State() != dsEdit && datos->State() != dsInsert;
}

void EnviarSuprimir(QWidget *aCaja)
{
    QKeyEvent tecla(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(aCaja, &tecla);
}

// A control that publishes a help context asks the application's help for it.
void PedirAyudaDe(const QObject *aControl)
{
    if (!aControl)
        return;
    const QVariant contexto = aControl->property("HelpContext");
    if (contexto.isValid())
        AppHelpContext(contexto.toInt());
}

QWidget *ControlQuePidio(const QMenu *aMenu)
{
    return qobject_cast<QWidget *>(aMenu->property("PopupComponent").value<QObject *>());
}

QWidget *FormaPadre(QObject *aOwner)
{
    for (QObject *objeto = aOwner; objeto; objeto = objeto->parent()) {
        auto *widget = qobject_cast<QWidget *>(objeto);
        if (widget && widget->isWindow())
            return widget;
    }
    return nullptr;
}

// The menu opens with its first enabled item highlighted, as after one press of Down. The item is
// set directly: a synthetic Down sent while the menu is being shown, before it has the keyboard,
// cost the right-clicked edit its selection.
void ResaltarPrimero(QMenu *aMenu)
{
    const QList<QAction *> items = aMenu->actions();
    for (QAction *item : items) {
        if (!item->isSeparator() && item->isVisible() && item->isEnabled()) {
            aMenu->setActiveAction(item);
            return;
        }
    }
}

} // namespace

bool EsCajaDeTexto(const QWidget *aControl)
{
    return qobject_cast<const QLineEdit *>(aControl) || qobject_cast<const QComboBox *>(aControl)
           || qobject_cast<const QAbstractSpinBox *>(aControl);
}

QLineEdit *EditorDeCaja(QWidget *aControl)
{
    if (auto *edit = qobject_cast<QLineEdit *>(aControl))
        return edit;
    if (auto *combo = qobject_cast<QComboBox *>(aControl))
        return combo->lineEdit();
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(aControl))
        return spin->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The edit menu

TvlrEditPopupMenu::TvlrEditPopupMenu(QWidget *aOwner)
    : QMenu(aOwner)
    , FOwner(aOwner)
{
    setObjectName(QStringLiteral("vlrEditPopupMenu"));
    // First, so that a library that cannot be loaded leaves nothing else made.
    FImageList = new TvlrEdtImgLst16(aOwner ? static_cast<QObject *>(aOwner) : this);
    FImageList->setObjectName(QStringLiteral("vlrEdtImgLst16"));

    FmiDeshacer = AgregarItem(QStringLiteral("miDeshacer"), QStringLiteral("&Deshacer"), eiDeshacer, 1107,
                              &TvlrEditPopupMenu::Deshacer);
    FmiSep1 = AgregarSeparador(QStringLiteral("miSep1"));
    FmiCortar = AgregarItem(QStringLiteral("miCortar"), QStringLiteral("Cor&tar"), eiCortar, 1108,
                            &TvlrEditPopupMenu::Cortar);
    FmiCopiar = AgregarItem(QStringLiteral("miCopiar"), QStringLiteral("&Copiar"), eiCopiar, 1109,
                            &TvlrEditPopupMenu::Copiar);
    FmiPegar = AgregarItem(QStringLiteral("miPegar"), QStringLiteral("&Pegar"), eiPegar, 1110,
                           &TvlrEditPopupMenu::Pegar);
    FmiSep2 = AgregarSeparador(QStringLiteral("miSep2"));
    FmiBorrar = AgregarItem(QStringLiteral("miBorrar"), QStringLiteral("Borr&ar"), eiBorrar, 1111,
                            &TvlrEditPopupMenu::Borrar);
    FmiSelTodo = AgregarItem(QStringLiteral("miSelTodo"), QStringLiteral("&Seleccionar todo"), SinImagen, 1112,
                             &TvlrEditPopupMenu::SelTodo);
    FmiSep3 = AgregarSeparador(QStringLiteral("miSep3"));
    FmiCalc = AgregarItem(QStringLiteral("miCalc"), QStringLiteral("Ca&lculadora"), eiCalc, 1380,
                          &TvlrEditPopupMenu::Calc);
    FmiQueEsEsto = AgregarItem(QStringLiteral("miQueEsEsto"), QStringLiteral("¿&Qué es esto?"), eiQueEs, 1384,
                               &TvlrEditPopupMenu::QueEsEsto);

    // Ctrl+S selects all text of the focused text box anywhere on the owner form.
    FactnList = new QActionGroup(aOwner ? static_cast<QObject *>(aOwner) : this);
    FactnList->setObjectName(QStringLiteral("vlrActnListPopupMenu"));
    FactnList->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    FactnSelTodo = new QAction(QStringLiteral("&Seleccionar todo"), FactnList);
    FactnSelTodo->setObjectName(QStringLiteral("actnSelTodo"));
    FactnSelTodo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    FactnSelTodo->setShortcutContext(Qt::WindowShortcut);
    if (aOwner)
        aOwner->addAction(FactnSelTodo);
    connect(FactnSelTodo, &QAction::triggered, this, [this] { SelTodoExecute(); });

    connect(this, &QMenu::aboutToShow, this, &TvlrEditPopupMenu::OnPopupEvent);
}

QAction *TvlrEditPopupMenu::AgregarItem(const QString &aName, const QString &aCaption, int aImageIndex,
                                        int aHelpContext, void (TvlrEditPopupMenu::*aHandler)(QObject *))
{
    QAction *item = addAction(aCaption);
    item->setObjectName(aName);
    item->setProperty("ImageIndex", aImageIndex);
    item->setProperty("HelpContext", aHelpContext);
    if (aImageIndex != SinImagen)
        item->setIcon(FImageList->Icon(aImageIndex));
    connect(item, &QAction::triggered, this, [this, item, aHandler] { (this->*aHandler)(item); });
    return item;
}

QAction *TvlrEditPopupMenu::AgregarSeparador(const QString &aName)
{
    QAction *separador = addSeparator();
    separador->setObjectName(aName);
    return separador;
}

QWidget *TvlrEditPopupMenu::GetFormaPadre() const
{
    return FormaPadre(FOwner);
}

void TvlrEditPopupMenu::OnPopupEvent()
{
    FEditControl = ControlQuePidio(this);
    QWidget *caja = EsCajaDeTexto(FEditControl) ? FEditControl.data() : nullptr;
    QLineEdit *editor = caja ? EditorDeCaja(caja) : nullptr;
    const bool conSeleccion = editor && editor->hasSelectedText();
    const QMimeData *portapapeles = QGuiApplication::clipboard()->mimeData();

    FmiDeshacer->setEnabled(editor && editor->isUndoAvailable());
    FmiCortar->setEnabled(conSeleccion);
    FmiCopiar->setEnabled(conSeleccion);
    FmiPegar->setEnabled(caja && portapapeles && portapapeles->hasText());
    FmiBorrar->setEnabled(caja);
    FmiSelTodo->setEnabled(caja && !TextoDeCaja(caja).isEmpty());
    FmiCalc->setEnabled(true);
    FmiQueEsEsto->setEnabled(true);
}

void TvlrEditPopupMenu::showEvent(QShowEvent *aEvent)
{
    QMenu::showEvent(aEvent);
    ResaltarPrimero(this);
}

QWidget *TvlrEditPopupMenu::Objetivo(QObject *Sender)
{
    if (Sender)
        return EsCajaDeTexto(FEditControl) ? FEditControl.data() : nullptr;
    QWidget *enfocado = QApplication::focusWidget();
    if (!enfocado)
        return nullptr;
    enfocado = CajaDe(enfocado);
    if (!EsCajaDeTexto(enfocado))
        return nullptr;
    FEditControl = enfocado;
    return enfocado;
}

void TvlrEditPopupMenu::Deshacer(QObject *Sender)
{
    if (QWidget *caja = Objetivo(Sender); caja && !EditorSoloLectura(caja))
        Invocar(caja, "undo");
}

void TvlrEditPopupMenu::Cortar(QObject *Sender)
{
    if (QWidget *caja = Objetivo(Sender); caja && !EditorSoloLectura(caja))
        Invocar(caja, "cut");
}

void TvlrEditPopupMenu::Copiar(QObject *Sender)
{
    if (QWidget *caja = Objetivo(Sender))
        Invocar(caja, "copy");
}

void TvlrEditPopupMenu::Pegar(QObject *Sender)
{
    if (QWidget *caja = Objetivo(Sender); caja && !EditorSoloLectura(caja))
        Invocar(caja, "paste");
}

void TvlrEditPopupMenu::SelTodo(QObject *Sender)
{
    if (QWidget *caja = Objetivo(Sender))
        Invocar(caja, "selectAll");
}

void TvlrEditPopupMenu::SelTodoExecute()
{
    SelTodo(nullptr);
}

// Every character goes through the box's own Delete key, so a bound box puts its record into
// editing first and a box that refuses the key keeps its text.
void TvlrEditPopupMenu::Borrar(QObject *Sender)
{
    QPointer<QWidget> caja = Objetivo(Sender);
    if (!caja)
        return;
    if (caja->property("ReadOnly").toBool() || caja->property("NoEditable").toBool()
        || caja->property("readOnly").toBool())
        return;
    const QPointer<TDataSource> fuente = FuenteDeDatos(caja);

    QLineEdit *editor = EditorDeCaja(caja);
    if (!editor || !editor->hasSelectedText()) {
        EnviarSuprimir(caja);
        return;
    }
    const int seleccion = editor->selectionLength();
    const qsizetype largoInicial = editor->text().size();
    editor->setCursorPosition(editor->selectionStart());
    for (int i = 0; i < seleccion; ++i) {
        EnviarSuprimir(caja);
        if (!caja || RegistroSinEditar(fuente))
            return;
        // One key removes a whole character, which may take more than one UTF-16 unit: the
        // selection is gone once its length has been removed, whatever the number of keys.
        if (largoInicial - EditorDeCaja(caja)->text().size() >= seleccion)
            return;
    }
}

void TvlrEditPopupMenu::Calc(QObject *)
{
    if (auto *calculadora = qobject_cast<TvlrDBEditCalc *>(FEditControl.data())) {
        calculadora->BtnClick();
        return;
    }
    AbrirCalculadoraWindows();
}

void TvlrEditPopupMenu::QueEsEsto(QObject *)
{
    PedirAyudaDe(FEditControl);
}

// ---------------------------------------------------------------------------------------------
// The what's-this menu

TvlrQueEsEstoPopupMenu::TvlrQueEsEstoPopupMenu(QWidget *aOwner)
    : QMenu(aOwner)
    , FOwner(aOwner)
{
    setObjectName(QStringLiteral("vlrQueEsEstoPopupMenu"));
    FImageList = new TvlrEdtImgLst16(aOwner ? static_cast<QObject *>(aOwner) : this);
    FImageList->setObjectName(QStringLiteral("vlrEdtImgLst16QueEs"));

    FmiQueEsEsto = addAction(FImageList->Icon(eiQueEs), QStringLiteral("¿&Qué es esto?"));
    FmiQueEsEsto->setObjectName(QStringLiteral("miQueEsEsto"));
    FmiQueEsEsto->setProperty("ImageIndex", static_cast<int>(eiQueEs));
    FmiQueEsEsto->setProperty("HelpContext", 1384);
    connect(FmiQueEsEsto, &QAction::triggered, this, [this] { QueEsEsto(FmiQueEsEsto); });
}

QWidget *TvlrQueEsEstoPopupMenu::GetFormaPadre() const
{
    return FormaPadre(FOwner);
}

void TvlrQueEsEstoPopupMenu::showEvent(QShowEvent *aEvent)
{
    QMenu::showEvent(aEvent);
    ResaltarPrimero(this);
}

void TvlrQueEsEstoPopupMenu::QueEsEsto(QObject *)
{
    PedirAyudaDe(ControlQuePidio(this));
}

// ---------------------------------------------------------------------------------------------

void AsignarPopupMenus(QWidget *AForm)
{
    auto *edicion = AForm->findChild<TvlrEditPopupMenu *>(QString(), Qt::FindDirectChildrenOnly);
    if (!edicion)
        edicion = new TvlrEditPopupMenu(AForm);
    auto *queEs = AForm->findChild<TvlrQueEsEstoPopupMenu *>(QString(), Qt::FindDirectChildrenOnly);
    if (!queEs)
        queEs = new TvlrQueEsEstoPopupMenu(AForm);

    // The flags are found by name, so any control class that publishes them takes part.
    const QList<QWidget *> controles = FormControls(AForm);
    for (QWidget *control : controles) {
        if (!control->property("PopupMenuStd").toBool())
            continue;
        QMenu *menu = control->property("PopupMenuCtx").toBool() ? static_cast<QMenu *>(queEs)
                                                                   : static_cast<QMenu *>(edicion);
        control->setProperty("PopupMenu", QVariant::fromValue(menu));
    }
}
