#include "AyudaContexto.h"

#include "ApplicationVlr.h"
#include "ProcessLauncher.h"
#include "TopLevelWindows.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStandardPaths>
#include <QVariant>
#include <QWhatsThis>
#include <QWidget>

#include <unistd.h>

namespace {

bool CarpetaEscribible(const QString &aCarpeta)
{
    return ::access(QFile::encodeName(aCarpeta).constData(), W_OK | X_OK) == 0;
}

} // namespace

void PrepararConfiguracionVisorLinux()
{
    QString carpeta = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (carpeta.isEmpty() || QDir::isRelativePath(carpeta))
        carpeta = QDir(qEnvironmentVariable("HOME")).filePath(QStringLiteral(".config"));
    if (CarpetaEscribible(carpeta))
        return;
    if (!QFileInfo::exists(carpeta) && QDir().mkpath(carpeta)) {
        QFile::setPermissions(carpeta, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (CarpetaEscribible(carpeta))
            return;
    }
    // No home to keep it in: a folder of this user's own in the runtime folder, which Qt checks
    // belongs to the user and no one else may enter.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return;
    const QString privada = QDir(runtime).filePath(QStringLiteral("kornexa-xchm"));
    QDir(runtime).mkdir(QStringLiteral("kornexa-xchm"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QFileInfo info(privada);
    if (info.isDir() && !info.isSymLink() && info.ownerId() == ::getuid() && CarpetaEscribible(privada))
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(privada));
}

void CerrarAyudaAnterior()
{
    IVlrTopLevelWindows &windows = TopLevelWindows();
    if (const TVlrWindowId viewer = windows.FindTopLevelWindow(ClaseVisorAyuda, TituloVisorAyuda))
        windows.PostCloseRequest(viewer);
    // The Linux viewer titles its window with its own name and version, then the help file's title.
    if (const TVlrWindowId viewer = windows.FindTopLevelWindow(ClaseVisorAyudaLinux,
                                                               QStringLiteral(": ") + TituloVisorAyuda,
                                                               TTitleMatch::Ending))
        windows.PostCloseRequest(viewer);
}

bool helpEventHelp(quint16 Command, qint32 Data, bool &CallHelp)
{
    CallHelp = false;
    // The pop-up position request carries a packed screen point, not a topic: a viewer started on
    // it would show a page no control has.
    if (Command != HELP_CONTEXT && Command != HELP_CONTEXTPOPUP)
        return true;

    CerrarAyudaAnterior();
    IVlrProcessLauncher &launcher = ProcessLauncher();
    if (launcher.IsAvailable(VisorAyuda)) {
        const QString parametros =
            QStringLiteral("-mapid ") + QString::number(Data) + QStringLiteral(" ms-its:") + ApplicationHelpFile();
        launcher.Run(VisorAyuda, parametros, /*aWait=*/false);
    } else {
        PrepararConfiguracionVisorLinux();
        // The file name is one word here: the launcher splits the text at spaces.
        const QString parametros =
            QStringLiteral("-c ") + QString::number(Data) + u' ' + QuoteWindowsArgument(ApplicationHelpFile());
        launcher.Run(VisorAyudaLinux, parametros, /*aWait=*/false);
    }
    return true;
}

int HelpContextOf(const QWidget *aWidget)
{
    for (const QWidget *widget = aWidget; widget; widget = widget->parentWidget()) {
        const int context = widget->property("HelpContext").toInt();
        if (context != 0)
            return context;
        if (widget->isWindow())
            break;
    }
    return 0;
}

TvlrHelpKeyFilter::TvlrHelpKeyFilter(QObject *aParent)
    : QObject(aParent)
{
}

void TvlrHelpKeyFilter::RequestHelpFor(QWidget *aWidget)
{
    const int context = HelpContextOf(aWidget);
    if (context == 0)
        return;
    const QPoint origin = aWidget->mapToGlobal(QPoint(0, 0));
    const qint32 packed = qint32((quint32(quint16(origin.y())) << 16) | quint16(origin.x()));
    ApplicationHelpCommand(HELP_SETPOPUP_POS, packed);
    ApplicationHelpCommand(HELP_CONTEXTPOPUP, context);
}

bool TvlrHelpKeyFilter::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    switch (aEvent->type()) {
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(aEvent);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
            break;
        QWidget *focus = QApplication::focusWidget();
        // The key reaches every widget up the chain; answer it once, for the focused control.
        if (!focus || aWatched != focus)
            break;
        RequestHelpFor(focus);
        return true;
    }
    case QEvent::WhatsThis:
        if (auto *widget = qobject_cast<QWidget *>(aWatched)) {
            RequestHelpFor(widget);
            // One click, one request: the "?" mode ends once the click is handled (not inside it,
            // while the mode's own handler is still running).
            if (QWhatsThis::inWhatsThisMode())
                QMetaObject::invokeMethod(qApp, &QWhatsThis::leaveWhatsThisMode, Qt::QueuedConnection);
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(aWatched, aEvent);
}
