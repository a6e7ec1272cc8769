#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

class QWidget;

// The help viewer, and the class and title of its window, which a request replaces. Where the
// Windows viewer is missing, a CHM viewer for Linux opens the file at the topic.
inline const QString VisorAyuda = QStringLiteral("hh.exe");
inline const QString ClaseVisorAyuda = QStringLiteral("HH Parent");
inline const QString TituloVisorAyuda = QStringLiteral("Kornexa");
inline const QString VisorAyudaLinux = QStringLiteral("xchm");
inline const QString ClaseVisorAyudaLinux = QStringLiteral("xchm");

// xchm keeps its settings in xchm.conf in the user's configuration folder (XDG_CONFIG_HOME, else
// ~/.config) and writes them as it closes, through a temporary file in that folder, which it does
// not create: without the folder, the viewer that the next request closes shows an error box
// about its configuration file instead of closing. Makes the folder (owner-only) when it is
// missing; where that is not possible (no home, or one that is not writable) the viewer is given
// a private folder in the user's runtime folder through XDG_CONFIG_HOME.
void PrepararConfiguracionVisorLinux();

// Closes a help viewer window left open by an earlier request.
void CerrarAyudaAnterior();

// The application's help event: a context request closes the previous viewer and starts "hh.exe"
// (or, without it, "xchm") on the topic Data of the application's help file. CallHelp is cleared
// so nothing else answers.
bool helpEventHelp(quint16 Command, qint32 Data, bool &CallHelp);

// The help context of a control, or of its nearest parent that has one; 0 when none has.
int HelpContextOf(const QWidget *aWidget);

// Turns F1 and the title bar's "?" into the help requests the framework sends for a control:
// the pop-up position first, then the control's context. Installed on the application.
class TvlrHelpKeyFilter : public QObject
{
    Q_OBJECT

public:
    explicit TvlrHelpKeyFilter(QObject *aParent = nullptr);

    // The pair of requests for one control; nothing for a control without a context.
    static void RequestHelpFor(QWidget *aWidget);

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;
};
