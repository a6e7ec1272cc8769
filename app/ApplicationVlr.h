#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

// The utility's process-wide services: the help file name, the standard error box for errors that
// escape a handler, the help event, and ending the process.

QString ApplicationHelpFile();
void SetApplicationHelpFile(const QString &aHelpFile);
// The program's folder followed by "Velora.chm".
QString HelpFileBesideProgram();

// The framework's standard error box: stop icon, one OK button, the application title.
void ShowException(const QString &aMessage);
using TExceptionBox = std::function<void(const QString &aMessage)>;
// Replaces the box (tests); an empty function puts the real one back.
void SetExceptionBox(TExceptionBox aBox);
// Runs aHandler; an error it raises is shown in the standard error box instead of leaving the
// event loop, and the handler's remaining steps are skipped.
void MostrarErrores(const std::function<void()> &aHandler);

// Help requests of the application, answered by the help event's handler.
constexpr quint16 HELP_CONTEXT = 1;
constexpr quint16 HELP_CONTEXTPOPUP = 8;
constexpr quint16 HELP_SETPOPUP_POS = 13;
using THelpEvent = std::function<bool(quint16 Command, qint32 Data, bool &CallHelp)>;
void SetApplicationHelpEvent(THelpEvent aHandler);
// Sends one request to the handler; false when there is none.
bool ApplicationHelpCommand(quint16 aCommand, qint32 aData);

// Ends the utility: the main form is destroyed first, so its destroy step runs, then the process
// ends with aCode. It does not come back to the caller.
void TerminarAplicacion(int aCode);
// True once TerminarAplicacion is ending the process: the destroy step is running and the message
// loop must not be asked to quit under an error box it shows.
bool AplicacionTerminando();
void SetMainForm(QWidget *aForm);
QWidget *MainForm();
// Replaces the way the process ends (in-process tests record the code instead); an empty function
// puts the real one back.
using TTerminador = std::function<void(int aCode)>;
void SetTerminador(TTerminador aTerminador);
