/*
 * Builds the modal calculator dialog: a display label with a copy menu over a 5-by-4 grid of
 * coloured key panels. Mouse releases from the panels and key presses on the form both feed
 * Actuar. Actuar passes the input to the TvlrEstadoCalculadora state, refreshes the display and
 * the operator highlight, and closes the dialog when the state answers with a close. Panel colours
 * follow hover, press and highlight, and a highlighted operator is recognised by comparing its
 * stored colour. EjecutarCalculadora seeds the state from the caller's value and operator, runs
 * the dialog and writes the result back; AbrirCalculadoraWindows instead raises or launches a
 * desktop calculator found on PATH.
 */
#include "CalculadoraFrm.h"

#include "DialogsSp.h"
#include "EscalamientoFuncsVlr.h"
#include "ImageCollectionVlr.h"
#include "ImgLstVlr.h"
#include "ProcessLauncher.h"
#include "TopLevelWindows.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QShowEvent>
#include <QStandardPaths>

#include <memory>

namespace {

// Error texts shown through ErrorDlgSp by EjecutarCalculadora and AbrirCalculadoraWindows.
const QString TextoMasDe12Digitos =
    QStringLiteral("La calculadora no permite una cantidad mayor a 12 dígitos.\rModifique la cantidad para continuar.");
const QString TextoNoSeEncuentra = QStringLiteral(
    "No es posible encontrar la calculadora estándar de Windows.\rVerifique que el archivo \"Calc.exe\" exista o se "
    "encuentre disponible en la ruta de acceso a los archivos.");
const QString TextoNoSeAbre = QStringLiteral(
    "No es posible abrir la calculadora estándar de Windows.\rVerifique que el archivo \"Calc.exe\" no se encuentre "
    "dañado y que éste sea el correcto.");

QFont tahoma(int aPixeles)
{
    QFont font(QStringLiteral("Tahoma"));
    // Sizes are in pixels, to match the fixed pixel geometry the form lays out.
    font.setPixelSize(aPixeles);
    return font;
}

bool esOperador(const TCalcPanel *aPanel)
{
    // Only operator panels take part in the highlight; EstaResaltado and PanelSoltado test this.
    return aPanel->Grupo() == TCalcPanel::Operadores;
}

} // namespace

TCalcPanel::TCalcPanel(const QString &aCaption, TTeclaCalc aTecla, TGrupo aGrupo, QWidget *aParent)
    : QLabel(aCaption, aParent)
    , FTecla(aTecla)
    , FGrupo(aGrupo)
{
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::NoFrame);
    // Without auto-fill the label would not paint its Window colour, and SetColor would show
    // nothing.
    setAutoFillBackground(true);
    setFont(tahoma(20));
    // Every key starts in the fixed normal grey of its group.
    SetColor(TCalculadoraForm::ColorPanel(aGrupo, TCalculadoraForm::Normal));
}

void TCalcPanel::SetColor(const QColor &aColor)
{
    // The colour is kept so that EstaResaltado can compare it against the highlight colour.
    FColor = aColor;
    QPalette paleta = palette();
    paleta.setColor(QPalette::Window, aColor);
    paleta.setColor(QPalette::WindowText, Qt::black);
    setPalette(paleta);
}

void TCalcPanel::enterEvent(QEnterEvent *aEvent)
{
    QLabel::enterEvent(aEvent);
    emit Entro(this);
}

void TCalcPanel::leaveEvent(QEvent *aEvent)
{
    QLabel::leaveEvent(aEvent);
    emit Salio(this);
}

void TCalcPanel::mousePressEvent(QMouseEvent *aEvent)
{
    // The press is accepted so it does not travel on to Panel11 or the form; only the left button
    // is reported.
    aEvent->accept();
    if (aEvent->button() == Qt::LeftButton)
        emit Presionado(this);
}

void TCalcPanel::mouseReleaseEvent(QMouseEvent *aEvent)
{
    aEvent->accept();
    // The release point is in panel coordinates, so letting go at (60, 10) on a 50 × 50 panel
    // reports aDentro false.
    if (aEvent->button() == Qt::LeftButton)
        emit Soltado(this, rect().contains(aEvent->position().toPoint()));
}

TCalculadoraForm::TCalculadoraForm(QObject *aOwner)
    : TvlrForm(aOwner)
{
    setObjectName(QStringLiteral("CalculadoraForm"));
    setWindowTitle(QStringLiteral("Calculadora"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(tahoma(11));
    QPalette paleta = palette();
    paleta.setColor(QPalette::Window, Qt::white);
    setPalette(paleta);
    setAutoFillBackground(true);
    // The height is the 44-pixel display strip plus 5 key rows of 50 pixels: 44 + 250 = 294.
    setFixedSize(199, 294);

    Shape1 = new QFrame(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setFrameShape(QFrame::Box);
    Shape1->setStyleSheet(QStringLiteral("QFrame#Shape1 { border: 1px solid gray; background: white; }"));
    // The frame runs from x -1 to 202 on a 199-pixel-wide form, so its left and right border lines
    // fall outside the window.
    Shape1->setGeometry(-1, 0, 203, 44);

    lblNumero = new QLabel(QStringLiteral("0"), this);
    lblNumero->setObjectName(QStringLiteral("lblNumero"));
    lblNumero->setGeometry(0, 7, 196, 36);
    lblNumero->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblNumero->setFont(tahoma(24));
    // Plain text keeps whatever the state shows from being read as rich text.
    lblNumero->setTextFormat(Qt::PlainText);
    QPalette paletaNumero = lblNumero->palette();
    paletaNumero.setColor(QPalette::Window, Qt::white);
    paletaNumero.setColor(QPalette::WindowText, Qt::black);
    lblNumero->setPalette(paletaNumero);
    lblNumero->setAutoFillBackground(true);

    edtImgList16 = new TvlrEdtImgLst16(this);
    edtImgList16->setObjectName(QStringLiteral("edtImgList16"));
    ppmnNumero = new QMenu(this);
    ppmnNumero->setObjectName(QStringLiteral("ppmnNumero"));
    miCopiar = ppmnNumero->addAction(edtImgList16->Icon(eiCopiar), QStringLiteral("&Copiar"));
    miCopiar->setObjectName(QStringLiteral("miCopiar"));
    connect(miCopiar, &QAction::triggered, this, &TCalculadoraForm::miCopiarExecute);
    // A custom policy lets the copy menu pop up at the click point, mapped to screen coordinates.
    lblNumero->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lblNumero, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &aPos) { ppmnNumero->popup(lblNumero->mapToGlobal(aPos)); });

    Panel11 = new QWidget(this);
    Panel11->setObjectName(QStringLiteral("Panel11"));
    Panel11->setGeometry(0, 44, 199, 250);

    // Each grid entry ties a member pointer to its object name, caption, input and colour group.
    struct TDefinicion
    {
        TCalcPanel **Campo;
        const char *Nombre;
        const char16_t *Caption;
        TTeclaCalc Tecla;
        TCalcPanel::TGrupo Grupo;
    };
    const TDefinicion rejilla[5][4] = {
        {{&pnlCE, "pnlCE", u"CE", TTeclaCalc::BorrarEntrada, TCalcPanel::Borrado},
         {&pnlClear, "pnlClear", u"C", TTeclaCalc::Limpiar, TCalcPanel::Borrado},
         {&pnlDelete, "pnlDelete", u"Del", TTeclaCalc::Borrar, TCalcPanel::Borrado},
         {&pnlDiv, "pnlDiv", u"÷", TTeclaCalc::Div, TCalcPanel::Operadores}},
        {{&Panel7, "Panel7", u"7", TTeclaCalc::Digito7, TCalcPanel::Digitos},
         {&Panel8, "Panel8", u"8", TTeclaCalc::Digito8, TCalcPanel::Digitos},
         {&Panel9, "Panel9", u"9", TTeclaCalc::Digito9, TCalcPanel::Digitos},
         {&pnlMult, "pnlMult", u"×", TTeclaCalc::Mult, TCalcPanel::Operadores}},
        {{&Panel4, "Panel4", u"4", TTeclaCalc::Digito4, TCalcPanel::Digitos},
         {&Panel5, "Panel5", u"5", TTeclaCalc::Digito5, TCalcPanel::Digitos},
         {&Panel6, "Panel6", u"6", TTeclaCalc::Digito6, TCalcPanel::Digitos},
         {&pnlResta, "pnlResta", u"-", TTeclaCalc::Resta, TCalcPanel::Operadores}},
        {{&Panel1, "Panel1", u"1", TTeclaCalc::Digito1, TCalcPanel::Digitos},
         {&Panel2, "Panel2", u"2", TTeclaCalc::Digito2, TCalcPanel::Digitos},
         {&Panel3, "Panel3", u"3", TTeclaCalc::Digito3, TCalcPanel::Digitos},
         {&pnlSuma, "pnlSuma", u"+", TTeclaCalc::Suma, TCalcPanel::Operadores}},
        {{&pnlSigno, "pnlSigno", u"+/-", TTeclaCalc::Signo, TCalcPanel::PuntoYSigno},
         {&Panel0, "Panel0", u"0", TTeclaCalc::Digito0, TCalcPanel::Digitos},
         {&pnlDecimal, "pnlDecimal", u".", TTeclaCalc::Punto, TCalcPanel::PuntoYSigno},
         {&pnlIgual, "pnlIgual", u"=", TTeclaCalc::Igual, TCalcPanel::Operadores}},
    };
    // Rows and columns map to 50-pixel cells, so pnlIgual at row 4, column 3 sits at (150, 200)
    // inside Panel11.
    for (int fila = 0; fila < 5; ++fila) {
        for (int columna = 0; columna < 4; ++columna) {
            const TDefinicion &definicion = rejilla[fila][columna];
            auto *panel = new TCalcPanel(QString::fromUtf16(definicion.Caption), definicion.Tecla, definicion.Grupo,
                                         Panel11);
            panel->setObjectName(QString::fromLatin1(definicion.Nombre));
            panel->setGeometry(columna * 50, fila * 50, 50, 50);
            *definicion.Campo = panel;
            // FPanels has 21 slots for 20 panels; the slot of an input with no panel stays null.
            FPanels[static_cast<size_t>(definicion.Tecla)] = panel;
            connect(panel, &TCalcPanel::Entro, this, &TCalculadoraForm::PanelEntro);
            connect(panel, &TCalcPanel::Salio, this, &TCalculadoraForm::PanelSalio);
            connect(panel, &TCalcPanel::Presionado, this, &TCalculadoraForm::PanelPresionado);
            connect(panel, &TCalcPanel::Soltado, this, &TCalculadoraForm::PanelSoltado);
        }
    }
}

TCalculadoraForm::~TCalculadoraForm()
{
    // The keys outlive this part of the form: one left by the mouse as they go must not call it.
    for (TCalcPanel *panel : FPanels) {
        // The null check skips the input that has no panel.
        if (panel)
            panel->disconnect(this);
    }
}

// Normal uses a fixed grey; the other states read the application palette on every call, so a
// palette change shows at the next Pintar.
QColor TCalculadoraForm::ColorPanel(TCalcPanel::TGrupo aGrupo, TColorPanel aEstado)
{
    const QPalette paleta = QApplication::palette();
    switch (aEstado) {
    case Normal: return QColor(235, 235, 235);
    case Encima: return paleta.color(QPalette::Active, QPalette::Light);
    case Resaltado: return paleta.color(QPalette::Active, QPalette::Highlight);
    case Presionado:
        // Operators go down in the colour of an active title bar, a lighter highlight; the other
        // keys in the grey of a window border.
        if (aGrupo == TCalcPanel::Operadores)
            return paleta.color(QPalette::Active, QPalette::Highlight).lighter(150);
        return paleta.color(QPalette::Active, QPalette::Mid);
    }
    // Reached only when aEstado holds a value outside the enum.
    return QColor(235, 235, 235);
}

TCalcPanel *TCalculadoraForm::PanelDe(TTeclaCalc aTecla) const
{
    const auto indice = static_cast<size_t>(aTecla);
    // An out-of-range input gives null, which Pintar ignores.
    return indice < FPanels.size() ? FPanels[indice] : nullptr;
}

void TCalculadoraForm::Pintar(TCalcPanel *aPanel, TColorPanel aEstado)
{
    if (aPanel)
        aPanel->SetColor(ColorPanel(aPanel->Grupo(), aEstado));
}

bool TCalculadoraForm::EstaResaltado(const TCalcPanel *aPanel) const
{
    // Hover and leave both check this, so pointing at a highlighted operator does not wipe its
    // highlight.
    return esOperador(aPanel) && aPanel->Color() == ColorPanel(aPanel->Grupo(), Resaltado);
}

void TCalculadoraForm::RefrescarResaltado()
{
    // All five operators are reset first, so a previous highlight never lingers next to the new
    // one.
    for (TCalcPanel *panel : {pnlIgual, pnlSuma, pnlResta, pnlMult, pnlDiv})
        Pintar(panel, Normal);
    // Any other value of the state leaves every operator in its normal colour.
    switch (FEstado.Resaltado()) {
    case opIgual: Pintar(pnlIgual, Resaltado); break;
    case opSuma: Pintar(pnlSuma, Resaltado); break;
    case opResta: Pintar(pnlResta, Resaltado); break;
    case opMult: Pintar(pnlMult, Resaltado); break;
    case opDiv: Pintar(pnlDiv, Resaltado); break;
    default: break;
    }
}

void TCalculadoraForm::RefrescarPantalla()
{
    lblNumero->setText(FEstado.Pantalla());
}

void TCalculadoraForm::Actuar(TTeclaCalc aTecla)
{
    // The display is refreshed after every input; the highlight only when the state asks for it.
    const TRespuestaCalc respuesta = FEstado.Tecla(aTecla);
    RefrescarPantalla();
    if (respuesta.RefrescarResaltado)
        RefrescarResaltado();
    // done ends the exec loop in EjecutarCalculadora with this result.
    if (respuesta.Cierre == TCierreCalc::Aceptar)
        done(mrOk);
    else if (respuesta.Cierre == TCierreCalc::Cancelar)
        done(mrCancel);
}

void TCalculadoraForm::reject()
{
    // Closing from the frame goes straight to mrCancel. Esc does not come here: keyPressEvent
    // hands it to the state.
    done(mrCancel);
}

void TCalculadoraForm::showEvent(QShowEvent *aEvent)
{
    TvlrForm::showEvent(aEvent);
    // Spontaneous shows come from the window system, for example a restore; only the program's own
    // show resets the colours and the scaling.
    if (!aEvent->spontaneous())
        FormShow();
}

void TCalculadoraForm::FormShow()
{
    for (TCalcPanel *panel : FPanels)
        Pintar(panel, Normal);
    // A starting operation shows at once.
    RefrescarResaltado();
    RefrescarPantalla();
    // Scaling is skipped when EscalamientoFuncs is null. Whether it counts as the main form
    // depends on the owner's class name.
    if (EscalamientoFuncs) {
        const bool porFormaPrincipal =
            Owner() && EscalamientoFuncs->EsResolucionesPv(QString::fromLatin1(Owner()->metaObject()->className()));
        EscalamientoFuncs->EscalarDialogo(this, nullptr, porFormaPrincipal);
    }
}

std::optional<TTeclaCalc> TCalculadoraForm::TeclaDeCaracter(QChar aCaracter)
{
    const char16_t c = aCaracter.unicode();
    // This relies on Digito0 to Digito9 being consecutive: '7' gives Digito0 + 7.
    if (c >= u'0' && c <= u'9')
        return static_cast<TTeclaCalc>(static_cast<int>(TTeclaCalc::Digito0) + (c - u'0'));
    switch (c) {
    case u'.': return TTeclaCalc::Punto;
    case u'+': return TTeclaCalc::Suma;
    case u'-': return TTeclaCalc::Resta;
    case u'*': return TTeclaCalc::Mult;
    case u'/': return TTeclaCalc::Div;
    // '=' and Enter are not mapped here; keyPressEvent handles them by key code.
    default: return std::nullopt;
    }
}

void TCalculadoraForm::keyPressEvent(QKeyEvent *aEvent)
{
    // Every key is accepted and the base handler is never called, so QDialog's own Esc and Enter
    // handling never runs.
    aEvent->accept();
    switch (aEvent->key()) {
    case Qt::Key_Backspace:
        Pintar(pnlDelete, Presionado);
        Actuar(TTeclaCalc::Borrar);
        return;
    case Qt::Key_Delete:
        Pintar(pnlCE, Presionado);
        Actuar(TTeclaCalc::BorrarEntrada);
        return;
    case Qt::Key_F9:
        Pintar(pnlSigno, Presionado);
        Actuar(TTeclaCalc::Signo);
        return;
    case Qt::Key_Escape:
        // No panel is painted for Esc; the state may answer with a close.
        Actuar(TTeclaCalc::Escape);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // "=" acts when the key goes up.
        Pintar(pnlIgual, Presionado);
        return;
    default:
        break;
    }
    // Shortcuts type nothing.
    if (aEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return;
    const QString texto = aEvent->text();
    // Empty text or text of more than one character, as some keys produce, types nothing.
    if (texto.size() != 1)
        return;
    if (const std::optional<TTeclaCalc> tecla = TeclaDeCaracter(texto.front())) {
        // The pressed colour stays until keyReleaseEvent repaints the panel.
        Pintar(PanelDe(*tecla), Presionado);
        Actuar(*tecla);
    }
}

void TCalculadoraForm::keyReleaseEvent(QKeyEvent *aEvent)
{
    aEvent->accept();
    const int key = aEvent->key();
    // The keypad flag separates the keypad's comma from the main keyboard's comma for the decimal
    // key.
    const bool teclado = aEvent->modifiers() & Qt::KeypadModifier;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A held Enter acts once, when it is let go.
        if (aEvent->isAutoRepeat())
            return;
        // Highlight is repainted unconditionally because the press left pnlIgual in its pressed
        // colour.
        Actuar(TTeclaCalc::Igual);
        RefrescarResaltado();
        return;
    case Qt::Key_Backspace: Pintar(pnlDelete, Normal); return;
    case Qt::Key_Delete: Pintar(pnlCE, Normal); return;
    case Qt::Key_F9: Pintar(pnlSigno, Normal); return;
    default: break;
    }
    // Key codes Key_0 to Key_9 are consecutive, so releasing '5' repaints Panel5.
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        Pintar(PanelDe(static_cast<TTeclaCalc>(static_cast<int>(TTeclaCalc::Digito0) + (key - Qt::Key_0))), Normal);
        return;
    }
    const QString texto = aEvent->text();
    const QChar caracter = texto.size() == 1 ? texto.front() : QChar();
    const bool teclaOperador =
        key == Qt::Key_Asterisk || key == Qt::Key_Plus || key == Qt::Key_Minus || key == Qt::Key_Slash;
    // Operators are repainted through the highlight, so a released operator returns to normal or
    // to highlighted as the state says.
    if (teclaOperador || caracter == u'*' || caracter == u'+' || caracter == u'-' || caracter == u'/') {
        RefrescarResaltado();
        return;
    }
    // The decimal key is matched by '.', by the period key, or by the keypad comma.
    if (caracter == u'.' || key == Qt::Key_Period || (teclado && key == Qt::Key_Comma))
        Pintar(pnlDecimal, Normal);
}

void TCalculadoraForm::PanelEntro(TCalcPanel *aPanel)
{
    // Highlighted operators keep their colour under the pointer.
    if (!EstaResaltado(aPanel))
        Pintar(aPanel, Encima);
}

void TCalculadoraForm::PanelSalio(TCalcPanel *aPanel)
{
    if (!EstaResaltado(aPanel))
        Pintar(aPanel, Normal);
}

void TCalculadoraForm::PanelPresionado(TCalcPanel *aPanel)
{
    Pintar(aPanel, Presionado);
}

void TCalculadoraForm::PanelSoltado(TCalcPanel *aPanel, bool aDentro)
{
    // Letting go outside the panel takes the press back, as with any button.
    Pintar(aPanel, aDentro ? Encima : Normal);
    if (!aDentro)
        return;
    // The input is acted on only for a release inside the panel, after the colour is set.
    Actuar(aPanel->Tecla());
    // This restores the operator's highlight, or its normal colour, over the hover colour just
    // painted.
    if (esOperador(aPanel))
        RefrescarResaltado();
}

void TCalculadoraForm::miCopiarExecute()
{
    // The text is copied exactly as the display shows it.
    QGuiApplication::clipboard()->setText(lblNumero->text());
}

int EjecutarCalculadora(QObject *AOwner, QChar Op, double &Value)
{
    // The unique_ptr owns the form until it returns; if the owner deletes it during exec, the
    // QPointer below notices.
    auto form = std::make_unique<TCalculadoraForm>(AOwner);
    // When Iniciar refuses the value, the form is destroyed before the error box shows and no
    // dialog is run.
    if (!form->Estado().Iniciar(Value)) {
        form.reset();
        ErrorDlgSp(AOwner, TextoMasDe12Digitos);
        return mrNone;
    }
    // The operator goes to the state and the display is refreshed before exec; FormShow refreshes
    // again on showing.
    form->Estado().IniciarOperacion(Op);
    form->RefrescarPantalla();

    QPointer<TCalculadoraForm> guard(form.get());
    // exec blocks until done is called through Actuar or reject.
    const int resultado = form->exec();
    if (!guard) {
        (void)form.release(); // freed with its owner while it was open
        return resultado;
    }
    // On cancel, Value is left untouched.
    if (resultado == mrOk)
        Value = form->Estado().Valor();
    return resultado;
}

QStringList CalculadorasEscritorio()
{
    // The order matters: the first one found on PATH is used.
    return {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"),        QStringLiteral("galculator"),
            QStringLiteral("mate-calc"),        QStringLiteral("qalculate-gtk"), QStringLiteral("xcalc")};
}

void AbrirCalculadoraWindows()
{
    QString programa;
    QString ruta;
    // If none is found, ruta stays empty and the error box follows.
    for (const QString &nombre : CalculadorasEscritorio()) {
        ruta = QStandardPaths::findExecutable(nombre);
        if (!ruta.isEmpty()) {
            programa = nombre;
            break;
        }
    }
    if (ruta.isEmpty()) {
        ErrorDlgSp(nullptr, TextoNoSeEncuentra);
        return;
    }
    // The calculators name their windows' class after themselves.
    IVlrTopLevelWindows &ventanas = TopLevelWindows();
    // An open window is raised instead of starting a second copy.
    if (const TVlrWindowId ventana = ventanas.FindTopLevelWindow(programa, QString())) {
        ventanas.BringToFront(ventana);
        return;
    }
    // The program runs from its own folder and is not waited for.
    const QString carpeta = QFileInfo(ruta).absolutePath();
    // Only a failure to start is reported; once the program has started, the function does not
    // check it again.
    if (ProcessLauncher().Run(ruta, QString(), /*aWait=*/false, carpeta) == IVlrProcessLauncher::kNotStarted)
        ErrorDlgSp(nullptr, TextoNoSeAbre);
}
