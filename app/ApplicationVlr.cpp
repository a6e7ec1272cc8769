/*
 * Keeps the process-wide settings in one state object built on first use, and routes errors, help
 * requests and process exit through replaceable handlers. Each setter stores a function or value
 * that the matching call reads later. An empty error-box or ending handler makes the call fall
 * back to the built-in behaviour, and with no help handler a request returns false.
 */
#include "ApplicationVlr.h"

#include "VlrError.h"

#include "MessageTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

struct TApplicationState
{
    QString HelpFile;
    TExceptionBox ExceptionBox;
    THelpEvent HelpEvent;
    // QPointer turns null once the form is destroyed elsewhere, so EndProcess then deletes null,
    // which does nothing.
    QPointer<QWidget> MainForm;
    TTerminador Terminador;
    bool Ending = false;   // the process is ending from a handler, after the destroy step
};

TApplicationState &State()
{
    static TApplicationState state;
    return state;
}

void RealExceptionBox(const QString &aMessage)
{
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), aMessage, QMessageBox::Ok);
    box.exec();
}

[[noreturn]] void EndProcess(int aCode)
{
    delete State().MainForm.data();
    // _Exit does not flush C streams, so buffered output is written out here first.
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();   // _Exit skips the leak check a sanitized build runs at exit
#endif
    // Static destructors are skipped on purpose: the event loop that called us is still on the stack.
    std::_Exit(aCode);
}

} // namespace

QString ApplicationHelpFile()
{
    return State().HelpFile;
}

void SetApplicationHelpFile(const QString &aHelpFile)
{
    State().HelpFile = aHelpFile;
}

QString HelpFileBesideProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Velora.chm"));
}

void ShowException(const QString &aMessage)
{
    if (State().ExceptionBox)
        State().ExceptionBox(aMessage);
    else
        RealExceptionBox(aMessage);
}

void SetExceptionBox(TExceptionBox aBox)
{
    State().ExceptionBox = std::move(aBox);
}

void MostrarErrores(const std::function<void()> &aHandler)
{
    try {
        aHandler();
    } catch (const EVlrError &error) {
        ShowException(error.message());
    } catch (const std::exception &error) {
        ShowException(QString::fromLocal8Bit(error.what()));
    }
}

void SetApplicationHelpEvent(THelpEvent aHandler)
{
    State().HelpEvent = std::move(aHandler);
}

bool ApplicationHelpCommand(quint16 aCommand, qint32 aData)
{
    if (!State().HelpEvent)
        return false;
    // The handler's CallHelp answer is not read back.
    bool callHelp = true;
    return State().HelpEvent(aCommand, aData, callHelp);
}

void TerminarAplicacion(int aCode)
{
    if (State().Terminador) {
        State().Terminador(aCode);
        return;
    }
    // The flag is set before the form is deleted, so the form's destroy step sees
    // AplicacionTerminando() as true. When a Terminador is installed, the flag stays false and the
    // call returns.
    State().Ending = true;
    EndProcess(aCode);
}

bool AplicacionTerminando()
{
    return State().Ending;
}

void SetMainForm(QWidget *aForm)
{
    State().MainForm = aForm;
}

QWidget *MainForm()
{
    return State().MainForm.data();
}

void SetTerminador(TTerminador aTerminador)
{
    State().Terminador = std::move(aTerminador);
}
