/*
 * Builds and runs the kit's modal message boxes. CreateMessageDialogSp sizes a TMessageForm from
 * the font's average letter width and line height, then adds an icon, the message label and one
 * button for each kind in Buttons. Every button closes the box with its modal result, except Help
 * and Details, which run handlers installed through SetAppHelpRequest, SetMsgDlgDetailsShow or
 * SetMsgDlgDetailsWindows. MessageDlgPosHelpSp finds the owner window, scales the box for it and
 * runs it; showEvent then lays the box out again at its final font and places it. ConfirmDlgSp,
 * WarningDlgSp and ErrorDlgSp are fixed combinations over MessageDlgSp.
 */
#include "DialogsSp.h"

#include "EscalamientoFuncsVlr.h"
#include "MessageTexts.h"
#include "NumFuncs.h"
#include "VlrError.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <array>

// The Details button passes this to the details handler as it stands at the moment of the click.
TMsgDlgDetails MsgDlgDetails;

namespace {

// The scaling service reports a scale the user may not choose in the kit's error box.
const bool errorDeEscalaEnErrorDlg = [] {
    // Installed during static initialization, before any program code runs.
    TvlrEscalamientoFuncs::SetMostrarError([](const QString &aMensaje) { ErrorDlgSp(nullptr, aMensaje); });
    return true;
}();

struct ButtonRow
{
    const char *name;
    QString caption;
    int modalResult;
};

// Indexed by TMsgDlgBtnSp kind: the row order must follow the kinds, because each row gives the
// object name Button looks for, the caption, and the modal result; Help and Details return mrNone
// because they run handlers instead of closing.
const std::array<ButtonRow, MsgDlgBtnCount> &buttonRows()
{
    static const std::array<ButtonRow, MsgDlgBtnCount> rows = {{
        {"Yes", QStringLiteral("&Sí"), mrYes},
        {"No", QStringLiteral("&No"), mrNo},
        {"OK", QStringLiteral("Aceptar"), mrOk},
        {"Abort", QStringLiteral("Abortar"), mrAbort},
        {"Retry", QStringLiteral("&Reintentar"), mrRetry},
        {"Ignore", QStringLiteral("Ignorar"), mrIgnore},
        {"Cancel", QStringLiteral("Cancelar"), mrCancel},
        {"All", QStringLiteral("Todo"), mrAll},
        {"NoToAll", QStringLiteral("N&o a Todo"), mrNoToAll},
        {"YesToAll", QStringLiteral("Sí a todo"), mrYesToAll},
        {"Help", QStringLiteral("Ayuda"), mrNone},
        {"Details", QStringLiteral("&Detalles"), mrNone},
    }};
    return rows;
}

// Measured once per process: later boxes reuse the width, also after a DPI change.
std::array<int, MsgDlgBtnCount> captionWidths = {};

// Tried first by DetailsButtonClick; detailsWindows below holds the windows registered by the
// details unit.
TMsgDlgDetailsShow &detailsShow()
{
    static TMsgDlgDetailsShow show;
    return show;
}

TMsgDlgDetailsShow &detailsWindows()
{
    static TMsgDlgDetailsShow show;
    return show;
}

// Screen readers announce a box as an alert, as they do the system's own message boxes.
QAccessibleInterface *accessibleMessageForm(const QString &aClassName, QObject *aObject)
{
    // Only widgets of class TMessageForm get the alert role; returning nullptr leaves every other
    // object to Qt's other factories.
    if (aClassName != QLatin1String("TMessageForm") || !aObject || !aObject->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget *>(aObject), QAccessible::AlertMessage);
}

const bool messageFormIsAnAlert = [] {
    QAccessible::installFactory(accessibleMessageForm);
    return true;
}();

THelpContextRequest &helpRequest()
{
    static THelpContextRequest request;
    return request;
}

// System icon ids for the older picture path; 0, for mtCustom or any unlisted type, also means "no
// icon" in CreateMessageDialogSp.
int iconOf(TMsgDlgTypeSp aType)
{
    switch (aType) {
    case mtWarning:
        return IDI_EXCLAMATION;
    case mtError:
        return IDI_HAND;
    case mtInformation:
        return IDI_ASTERISK;
    case mtConfirmation:
        return IDI_QUESTION;
    default:
        return 0;
    }
}

// Names of the kit's message pictures; information and confirmation share one.
QString imageOf(TMsgDlgTypeSp aType)
{
    switch (aType) {
    case mtWarning:
        return QStringLiteral("MSG_WARNING");
    case mtError:
        return QStringLiteral("MSG_ERROR");
    case mtInformation:
    case mtConfirmation:
        return QStringLiteral("MSG_INFO");
    default:
        return QString();
    }
}

bool isForm(const QObject *aObject)
{
    const auto *widget = qobject_cast<const QWidget *>(aObject);
    return widget && widget->isWindow();
}

// Line breaks may come as CR LF, LF or a lone CR.
QString normalisedLines(const QString &aText)
{
    QString text = aText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// The message-box font in pixels at the form's design scale.
QFont messageFont(int aPixelsPerInch)
{
    // A font already given in pixels is kept; otherwise 8 points at 96 pixels per inch give 8 × 96
    // / 72 ≈ 10.67 before RedondearPar, with at least 1.
    QFont font = QApplication::font("QMessageBox");
    if (font.pixelSize() <= 0)
        font.setPixelSize(qMax(1, RedondearPar(font.pointSizeF() * aPixelsPerInch / 72.0)));
    return font;
}

char accelerator(const QString &aCaption)
{
    const qsizetype amp = aCaption.indexOf(QLatin1Char('&'));
    if (amp < 0 || amp + 1 >= aCaption.size())
        return 0;
    return aCaption.at(amp + 1).toUpper().toLatin1();
}

} // namespace

void SetMsgDlgDetailsShow(TMsgDlgDetailsShow aShow)
{
    detailsShow() = std::move(aShow);
}

void SetMsgDlgDetailsWindows(TMsgDlgDetailsShow aShow)
{
    detailsWindows() = std::move(aShow);
}

void SetAppHelpRequest(THelpContextRequest aRequest)
{
    helpRequest() = std::move(aRequest);
}

void AppHelpContext(int aHelpContext, const QString &aHelpFile)
{
    // Does nothing until SetAppHelpRequest has installed a handler.
    if (helpRequest())
        helpRequest()(aHelpContext, aHelpFile);
}

int MsgDlgCaptionWidth(TMsgDlgBtnSp aKind)
{
    // 0 for a kind CreateMessageDialogSp never measured; at() throws for an index outside the
    // table.
    return captionWidths.at(aKind);
}

QString MsgDlgDefaultCaption(TMsgDlgTypeSp aType)
{
    switch (aType) {
    case mtWarning:
        return QStringLiteral("Advertencia");
    case mtError:
        return QStringLiteral("Error");
    case mtInformation:
        return QStringLiteral("Información");
    case mtConfirmation:
        return QStringLiteral("Confirmación");
    default:
        // mtCustom and any unlisted type fall back to the application title.
        return ApplicationTitle();
    }
}

QString MsgDlgAccessibleName(const QString &aCaption, TMsgDlgTypeSp aType)
{
    // Example: caption "Guardar" with mtError reads "Guardar: Error"; caption "Error", or an empty
    // one, reads just "Error"; mtCustom keeps its caption alone.
    if (aType == mtCustom)
        return aCaption;
    const QString kind = MsgDlgDefaultCaption(aType);
    return aCaption.isEmpty() || aCaption == kind ? kind : aCaption + QStringLiteral(": ") + kind;
}

TMessageForm::TMessageForm(QObject *aOwner)
    : TvlrForm(aOwner)
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
}

QPushButton *TMessageForm::Button(TMsgDlgBtnSp aKind) const
{
    // Buttons are found by object name among direct children, so a kind not in the box gives
    // nullptr.
    return findChild<QPushButton *>(QString::fromLatin1(buttonRows().at(aKind).name),
                                    Qt::FindDirectChildrenOnly);
}

void TMessageForm::PlaceAt(int aX, int aY)
{
    // Negative coordinates mean "not given"; LayoutWhenShown then keeps that axis centred.
    FPlaceX = aX;
    FPlaceY = aY;
}

void TMessageForm::reject()
{
    // Closed through the frame.
    done(mrCancel);
}

void TMessageForm::keyPressEvent(QKeyEvent *aEvent)
{
    // Escape clicks the cancel button and stops there; with no cancel button it does nothing.
    if (aEvent->key() == Qt::Key_Escape && aEvent->modifiers() == Qt::NoModifier) {
        if (FCancelButton)
            FCancelButton->click();
        return;
    }
    // As in any dialog box, a button's underlined letter works without Alt too.
    if (aEvent->modifiers() == Qt::NoModifier && aEvent->text().size() == 1) {
        // A letter outside Latin-1 becomes 0, which the loop condition rejects, and a caption with
        // no marker never matches.
        const char letter = aEvent->text().at(0).toUpper().toLatin1();
        for (int kind = 0; letter && kind < MsgDlgBtnCount; ++kind) {
            QPushButton *button = Button(static_cast<TMsgDlgBtnSp>(kind));
            if (button && accelerator(button->text()) == letter) {
                button->click();
                return;
            }
        }
    }
    TvlrForm::keyPressEvent(aEvent);
}

void TMessageForm::HelpButtonClick()
{
    AppHelpContext(HelpContext(), HelpFile());
}

void TMessageForm::DetailsButtonClick()
{
    // A handler set with SetMsgDlgDetailsShow wins over the registered details windows; with
    // neither, the button does nothing.
    const TMsgDlgDetailsShow &show = detailsShow() ? detailsShow() : detailsWindows();
    if (!show)
        return;
    try {
        // An EVlrError from the handler, such as a ConfGrid width that is no integer, is shown in
        // an error box over this one, and the message box stays open.
        show(this, MsgDlgDetails);
    } catch (const EVlrError &error) {
        ErrorDlgSp(this, error.message());
    }
}

void TMessageForm::showEvent(QShowEvent *aEvent)
{
    // Layout runs before the base show, so the box appears already at its final size and place.
    LayoutWhenShown();
    TvlrForm::showEvent(aEvent);
    activateWindow();
}

void TMessageForm::LayoutWhenShown()
{
    const int ppi = PixelsPerInch();
    auto S = [ppi](int n) { return MulDiv(n, ppi, 96); };

    // The text and every button get one pixel height from the scaling service, for 8 points at
    // this form's scale in percent.
    const int height = EscalamientoFuncs->GetHeightFont(8, RedondearPar(ScaleFactor() * 100.0));
    QFont font = Message->font();
    font.setPixelSize(-height);
    Message->setFont(font);
    Message->adjustSize();

    QList<QPushButton *> buttons;
    for (int kind = 0; kind < MsgDlgBtnCount; ++kind) {
        if (QPushButton *button = Button(static_cast<TMsgDlgBtnSp>(kind)))
            buttons.append(button);
    }
    for (QPushButton *button : buttons) {
        QFont buttonFont = button->font();
        buttonFont.setPixelSize(-height);
        button->setFont(buttonFont);
        // The default button, marked by its Tag, takes the focus.
        if (button->property("Tag").toInt() == TagBotonPredeterminado)
            button->setFocus();
    }

    // Under right-to-left reading the image stands right of the text, so the width covers it too.
    int rightmost = Message->x() + Message->width();
    if (Image)
        rightmost = qMax(rightmost, Image->x() + Image->width());
    int clientWidth = S(8) + rightmost;

    int groupWidth = 0;
    for (QPushButton *button : buttons)
        groupWidth += button->width();
    if (!buttons.isEmpty())
        groupWidth += S(8) * (buttons.size() - 1);
    // A row wider than the text starts 8 pixels in at every scale.
    int left = (clientWidth - groupWidth) / 2;
    // Example at 96 ppi: text reaching x 200 gives a width of 208; three 75-pixel buttons with 8
    // between them make 241, so left would be -16; it becomes 8, and the width grows to 16 + 241 =
    // 257.
    if (left < 8) {
        left = 8;
        clientWidth = S(16) + groupWidth;
    }
    // The row starts 8 scaled pixels below whichever of the text and the image reaches lower.
    int rowTop = Message->y() + Message->height() + S(8);
    if (Image)
        rowTop = qMax(rowTop, Image->y() + Image->height() + S(8));
    for (QPushButton *button : buttons) {
        button->move(left, rowTop);
        left += button->width() + S(8);
    }

    // The height covers the lowest direct child, so every widget fits, with an 8-pixel bottom
    // margin.
    int lowest = 0;
    const auto children = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (const QWidget *child : children)
        lowest = qMax(lowest, child->y() + child->height());
    setFixedSize(clientWidth, S(8) + lowest);

    // The box is placed once its final size is known. Centring on the owner is for a box given
    // no edge at all; with one edge given, the other one stays centred on the screen.
    const QSize size = frameGeometry().size();
    const QRect screen = TvlrEscalamientoFuncs::Sistema().ScreenGeometry();
    QPoint topLeft = screen.topLeft()
        + QPoint(screen.width() / 2 - size.width() / 2, screen.height() / 2 - size.height() / 2);
    const auto *ownerForm = qobject_cast<QWidget *>(Owner());
    if (FPlaceX < 0 && FPlaceY < 0 && ownerForm && ownerForm != this)
        topLeft = ownerForm->frameGeometry().center() - QPoint(size.width() / 2, size.height() / 2);
    // Example: PlaceAt(100, -1) puts the left edge at 100 and keeps the vertical centring on the
    // screen.
    if (FPlaceX >= 0)
        topLeft.setX(FPlaceX);
    if (FPlaceY >= 0)
        topLeft.setY(FPlaceY);
    move(topLeft);
}

std::unique_ptr<TMessageForm> CreateMessageDialogSp(QObject *AOwner, const QString &Msg, TMsgDlgTypeSp DlgType,
                                                    const QString &Caption, TMsgDlgButtonsSp Buttons,
                                                    int DefaultButton, int CancelButton)
{
    // With no owner, the application object owns the form, while the unique_ptr still frees it
    // when dropped.
    auto form = std::make_unique<TMessageForm>(AOwner ? AOwner : QCoreApplication::instance());
    TMessageForm *f = form.get();
    const int ppi = f->PixelsPerInch();
    const bool rightToLeft = QApplication::layoutDirection() == Qt::RightToLeft;
    f->setFont(messageFont(ppi));
    f->setLayoutDirection(QApplication::layoutDirection());

    const QFontMetrics metrics(f->font());
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // duX is the average width over the 52 ASCII letters and duY the line height; the sizes below
    // are in these dialog units.
    const int duX = metrics.horizontalAdvance(letters) / 52;
    const int duY = metrics.height();

    const int iconSize = MulDiv(32, ppi, 96);
    const int horzMargin = MulDiv(8, duX, 4);
    // At 96 ppi the divisor is 8, so the margin is one line height; at 144 ppi it is 12, and the
    // margin becomes two thirds of a line.
    const int vertMargin = MulDiv(8, duY, ppi * 8 / 96);
    const int horzSpacing = MulDiv(10, duX, 4);
    const int vertSpacing = MulDiv(10, duY, 8);
    // Example at 96 ppi with duX 7: 50 × 7 / 4 gives about 87 pixels, the narrowest any button
    // gets.
    int buttonWidth = MulDiv(50, duX, ppi * 4 / 96);
    const int buttonHeight = MulDiv(14, duY, RedondearPar(ppi * 8 / 96.0));
    const int buttonSpacing = MulDiv(4, duX, 4);

    const auto &rows = buttonRows();
    int buttonCount = 0;
    for (int kind = 0; kind < MsgDlgBtnCount; ++kind) {
        if (!Buttons.Contains(kind))
            continue;
        ++buttonCount;
        // Each caption is measured once per process, mnemonic marker hidden, plus 8 pixels; the
        // widest caption among the chosen kinds sets one width for all buttons.
        if (captionWidths[kind] == 0)
            captionWidths[kind] = metrics.boundingRect(QRect(), Qt::TextShowMnemonic, rows[kind].caption).width() + 8;
        buttonWidth = qMax(buttonWidth, captionWidths[kind]);
    }

    const QString text = normalisedLines(Msg);
    const QRect screen = TvlrEscalamientoFuncs::Sistema().ScreenGeometry();
    const int screenWidth = screen.width();
    // The text is wrapped at half the screen width only to measure it; the label itself does not
    // wrap.
    const QRect textRect = metrics.boundingRect(QRect(0, 0, screenWidth / 2, 0),
                                                Qt::TextWordWrap | Qt::TextExpandTabs, text);

    const int icon = iconOf(DlgType);
    const bool hasIcon = icon != 0;
    int iconTextWidth = textRect.width();
    int iconTextHeight = textRect.height();
    if (hasIcon) {
        iconTextWidth += iconSize + horzSpacing;
        iconTextHeight = qMax(iconTextHeight, iconSize);
    }
    // Example: three buttons of 87 with a spacing of 7 make 3 × 87 + 2 × 7 = 275.
    const int groupWidth = buttonCount > 0 ? buttonCount * buttonWidth + (buttonCount - 1) * buttonSpacing : 0;
    const int clientWidth = qMax(iconTextWidth, groupWidth) + 2 * horzMargin;
    const int clientHeight = iconTextHeight + buttonHeight + vertSpacing + 2 * vertMargin;
    f->resize(clientWidth, clientHeight);
    // Centred for now; LayoutWhenShown places the box again once it is shown.
    f->move(screen.left() + screen.width() / 2 - clientWidth / 2,
            screen.top() + screen.height() / 2 - clientHeight / 2);

    if (!Caption.isEmpty())
        f->setWindowTitle(Caption);
    else
        f->setWindowTitle(MsgDlgDefaultCaption(DlgType));
    f->setAccessibleName(MsgDlgAccessibleName(f->windowTitle(), DlgType));
    f->setAccessibleDescription(text);

    if (hasIcon) {
        f->Image = new TvlrImage(f);
        f->Image->setObjectName(QStringLiteral("Image"));
        const TvlrVersionSO version = TvlrEscalamientoFuncs::Sistema().OsVersion();
        // A version of at least 6.2 gets the stretched kit picture; earlier versions get the
        // system icon.
        if (version.Major > 6 || (version.Major == 6 && version.Minor >= 2)) {
            f->Image->SetAutoSize(false);
            f->Image->SetStretch(true);
            f->Image->SetProportional(true);
            f->Image->SetPicture(ImagenMensaje(imageOf(DlgType)));
        } else {
            f->Image->SetPicture(IconoSistema(icon));
        }
        // Under right-to-left reading, the icon sits at the right margin.
        const int imageLeft = rightToLeft ? clientWidth - horzMargin - iconSize : horzMargin;
        f->Image->setGeometry(imageLeft, vertMargin, iconSize, iconSize);
    }

    f->Message = new QLabel(f);
    f->Message->setObjectName(QStringLiteral("Message"));
    f->Message->setTextFormat(Qt::PlainText);
    f->Message->setWordWrap(false);
    f->Message->setText(text);
    f->Message->setLayoutDirection(f->layoutDirection());
    int messageLeft = horzMargin + (hasIcon ? iconSize + horzSpacing : 0);
    if (rightToLeft)
        messageLeft = clientWidth - messageLeft - metrics.horizontalAdvance(text);
    f->Message->setGeometry(messageLeft, vertMargin, textRect.width(), textRect.height());
    f->Message->adjustSize();

    const int rowTop = iconTextHeight + vertMargin + vertSpacing;
    // The row starts centred over the span from the left edge to the message's right edge;
    // LayoutWhenShown lays it out again later.
    int x = (f->Message->geometry().right() + 1 - groupWidth) / 2;
    for (int kind = 0; kind < MsgDlgBtnCount; ++kind) {
        if (!Buttons.Contains(kind))
            continue;
        auto *button = new QPushButton(rows[kind].caption, f);
        button->setObjectName(QString::fromLatin1(rows[kind].name));
        const int modalResult = rows[kind].modalResult;
        button->setProperty("ModalResult", modalResult);
        if (kind == DefaultButton) {
            button->setDefault(true);
            button->setProperty("Tag", TagBotonPredeterminado);
        }
        // FCancelButton is the button Escape clicks.
        if (kind == CancelButton)
            f->FCancelButton = button;
        button->setGeometry(x, rowTop, buttonWidth, buttonHeight);
        x += buttonWidth + buttonSpacing;
        // Help and Details run their handlers and leave the box open; every other button ends exec
        // with its row's modal result.
        if (kind == mbHelp)
            QObject::connect(button, &QPushButton::clicked, f, &TMessageForm::HelpButtonClick);
        else if (kind == mbDetails)
            QObject::connect(button, &QPushButton::clicked, f, &TMessageForm::DetailsButtonClick);
        else
            QObject::connect(button, &QPushButton::clicked, f, [f, modalResult] { f->done(modalResult); });
    }
    return form;
}

int MessageDlgPosHelpSp(QObject *AOwner, const QString &Msg, TMsgDlgTypeSp DlgType, const QString &Caption,
                        TMsgDlgButtonsSp Buttons, int DefaultButton, int CancelButton, int HelpCtx, int X,
                        int Y, const QString &HelpFileName)
{
    QObject *const application = QCoreApplication::instance();
    QObject *parentForm = AOwner;
    // Walks up from AOwner to the first window; reaching the application object first returns
    // mrNone without showing any box.
    while (parentForm && !isForm(parentForm)) {
        parentForm = parentForm->parent();
        if (parentForm && parentForm == application)
            return mrNone;
    }

    std::unique_ptr<TMessageForm> form =
        CreateMessageDialogSp(parentForm, Msg, DlgType, Caption, Buttons, DefaultButton, CancelButton);
    form->SetHelpContext(HelpCtx);
    form->SetHelpFile(HelpFileName);
    form->PlaceAt(X, Y);

    TvlrEscalamientoFuncs &escalamiento = *EscalamientoFuncs;
    // With no owner window, or one listed by EsResolucionesPv, the box follows the main form; a
    // kit form gives its own scale in percent; any other window uses the system ppi, e.g. 144 /
    // 0.96 = 150.
    if (!parentForm || escalamiento.EsResolucionesPv(QString::fromLatin1(parentForm->metaObject()->className()))) {
        escalamiento.EscalarFormaByFormaPrincipal(form.get());
    } else if (auto *kitForm = qobject_cast<TvlrForm *>(parentForm)) {
        escalamiento.EscalarMsgDialog(form.get(), RedondearPar(kitForm->ScaleFactor() * 100.0));
    } else {
        escalamiento.EscalarMsgDialog(
            form.get(), RedondearPar(TvlrEscalamientoFuncs::Sistema().PixelsPerInch() / 0.96));
    }

    // A wait cursor of the caller gives way to the arrow while the box is up.
    const bool cursorReplaced = QGuiApplication::overrideCursor() != nullptr;
    if (cursorReplaced)
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);

    QPointer<TMessageForm> guard(form.get());
    const int result = form->exec();
    // The guard tells whether the box was deleted during exec, for instance with its owner; then
    // the unique_ptr gives it up instead of deleting it a second time.
    if (!guard)
        (void)form.release(); // freed with its owner while it was open

    // Restores only the cursor pushed here, leaving the caller's own override in place.
    if (cursorReplaced)
        QGuiApplication::restoreOverrideCursor();
    return result;
}

int MessageDlgSp(QObject *AOwner, const QString &Msg, TMsgDlgTypeSp DlgType, const QString &Caption,
                 TMsgDlgButtonsSp Buttons, int DefaultButton, int CancelButton, int HelpCtx)
{
    // -1, -1 leave both placement axes to LayoutWhenShown.
    return MessageDlgPosHelpSp(AOwner, Msg, DlgType, Caption, Buttons, DefaultButton, CancelButton, HelpCtx,
                               -1, -1, QString());
}

int ConfirmDlgSp(QObject *AOwner, const QString &Msg, bool DefaultNo)
{
    // A warning with Sí and No, where No is what Escape clicks; DefaultNo moves the default button
    // to No.
    return MessageDlgSp(AOwner, Msg, mtWarning, ApplicationTitle(), {mbYes, mbNo}, DefaultNo ? mbNo : mbYes,
                        mbNo, 0);
}

void WarningDlgSp(QObject *AOwner, const QString &Msg)
{
    // A single Aceptar button, which also answers Escape, so the box always returns mrOk unless
    // closed through the frame.
    MessageDlgSp(AOwner, Msg, mtWarning, ApplicationTitle(), {mbOK}, mbOK, mbOK, 0);
}

void ErrorDlgSp(QObject *AOwner, const QString &Msg)
{
    MessageDlgSp(AOwner, Msg, mtError, ApplicationTitle(), {mbOK}, mbOK, mbOK, 0);
}
