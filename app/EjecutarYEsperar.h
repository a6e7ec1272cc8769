#pragma once

#include <QString>
#include <QWidget>
#include <QtGlobal>

// Starts aPrograma (found on the search path) with aParametros, hidden unless aMostrar, waits for it
// without a time limit and returns its exit code; -1 when it could not be started.
qint32 EjecutarYEsperar(QWidget *aParent, const QString &aPrograma, const QString &aParametros, bool aMostrar);
