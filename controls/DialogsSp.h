#pragma once

#include "FormVlr.h"

#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>

class QLabel;
class QPushButton;
class TDataSet;

// Kind of message: chooses the fallback caption and the image.
enum TMsgDlgTypeSp : quint8 {
    mtWarning = 0,
    mtError = 1,
    mtInformation = 2,
    mtConfirmation = 3,
    mtCustom = 4,
};

// Button kinds, in the order the buttons are always created and placed.
enum TMsgDlgBtnSp : quint8 {
    mbYes = 0,
    mbNo,
    mbOK,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbCancel,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbDetails,
};
constexpr int MsgDlgBtnCount = 12;

// A set of button kinds: bit n stands for kind n.
class TMsgDlgButtonsSp
{
public:
    constexpr TMsgDlgButtonsSp() = default;
    constexpr TMsgDlgButtonsSp(std::initializer_list<TMsgDlgBtnSp> aKinds)
    {
        for (TMsgDlgBtnSp kind : aKinds)
            FBits = static_cast<quint16>(FBits | (1u << kind));
    }
    static constexpr TMsgDlgButtonsSp FromBits(quint16 aBits)
    {
        TMsgDlgButtonsSp set;
        set.FBits = aBits;
        return set;
    }
    constexpr quint16 Bits() const { return FBits; }
    constexpr bool Contains(int aKind) const { return aKind >= 0 && aKind < 16 && (FBits >> aKind) & 1u; }

private:
    quint16 FBits = 0;
};

// Tag of the button that takes the focus when the box opens.
constexpr int TagBotonPredeterminado = 999;

// What a "Details" button shows.
struct TMsgDlgDetails
{
    QString Caption;
    // The grid window's records (a Firebird dataset is one); none opens the text window.
    TDataSet *Dataset = nullptr;
    QString ConfGrid;
    qint32 MinWidth = 0;
    qint32 MinHeight = 0;
    qint32 HelpCtx = 0;
    QString Footer;
    bool WrapText = false;
    bool ShowBtnGuardar = false;
    bool ScrollBarH = false;
};
extern TMsgDlgDetails MsgDlgDetails;

// A box's "Details" button opens the kit's details windows, or what is set here instead (an empty
// function puts the details windows back).
using TMsgDlgDetailsShow = std::function<void(QWidget *aOwner, const TMsgDlgDetails &aDetails)>;
void SetMsgDlgDetailsShow(TMsgDlgDetailsShow aShow);
// The details windows hand the button their own opening as the unit starts.
void SetMsgDlgDetailsWindows(TMsgDlgDetailsShow aShow);

// The application's help request for a help context; the help launcher answers it.
// A box's "Help" button sends the box's context and help file (usually empty) through it.
using THelpContextRequest = std::function<void(int aHelpContext, const QString &aHelpFile)>;
void SetAppHelpRequest(THelpContextRequest aRequest);
void AppHelpContext(int aHelpContext, const QString &aHelpFile = QString());

// The kit's modal message box.
class TMessageForm : public TvlrForm
{
    Q_OBJECT

public:
    explicit TMessageForm(QObject *aOwner);

    // Present only for kinds that have an image.
    TvlrImage *Image = nullptr;
    QLabel *Message = nullptr;

    QPushButton *Button(TMsgDlgBtnSp aKind) const;
    QPushButton *CancelButton() const { return FCancelButton; }

    // Where the box goes when shown: at the given edges; with both negative, centred on its
    // owner form (or the screen); with one negative, that edge centred on the screen.
    void PlaceAt(int aX, int aY);

protected:
    void showEvent(QShowEvent *aEvent) override;
    void keyPressEvent(QKeyEvent *aEvent) override;

public slots:
    void reject() override;

private:
    friend std::unique_ptr<TMessageForm> CreateMessageDialogSp(QObject *, const QString &, TMsgDlgTypeSp,
                                                               const QString &, TMsgDlgButtonsSp, int, int);
    void HelpButtonClick();
    void DetailsButtonClick();
    void LayoutWhenShown();

    QPushButton *FCancelButton = nullptr;
    int FPlaceX = -1;
    int FPlaceY = -1;
};

// A yes/no question: 6 for "&Sí", 7 for "&No" (also Esc), 2 when closed through the frame.
int ConfirmDlgSp(QObject *AOwner, const QString &Msg, bool DefaultNo = false);
// A warning with one "Aceptar" button.
void WarningDlgSp(QObject *AOwner, const QString &Msg);
// An error with one "Aceptar" button.
void ErrorDlgSp(QObject *AOwner, const QString &Msg);

int MessageDlgSp(QObject *AOwner, const QString &Msg, TMsgDlgTypeSp DlgType, const QString &Caption,
                 TMsgDlgButtonsSp Buttons, int DefaultButton, int CancelButton, int HelpCtx);

// The general box: returns the modal result of the button that closed it, or 0 when AOwner
// leads to no form but to the application object.
int MessageDlgPosHelpSp(QObject *AOwner, const QString &Msg, TMsgDlgTypeSp DlgType, const QString &Caption,
                        TMsgDlgButtonsSp Buttons, int DefaultButton, int CancelButton, int HelpCtx, int X,
                        int Y, const QString &HelpFileName);

// Builds the box without showing it. When AOwner is a widget the box is also its child;
// free it before its owner goes.
std::unique_ptr<TMessageForm> CreateMessageDialogSp(QObject *AOwner, const QString &Msg, TMsgDlgTypeSp DlgType,
                                                    const QString &Caption, TMsgDlgButtonsSp Buttons,
                                                    int DefaultButton, int CancelButton);

// Width cached for a button kind's caption, 0 until a box has shown that kind.
int MsgDlgCaptionWidth(TMsgDlgBtnSp aKind);

// The caption a box gets for a type when the caller gives none.
QString MsgDlgDefaultCaption(TMsgDlgTypeSp aType);

// What assistive technology calls a box: its caption and the kind of message ("Kornexa: Error"),
// or the kind alone when the caption already says it.
QString MsgDlgAccessibleName(const QString &aCaption, TMsgDlgTypeSp aType);
