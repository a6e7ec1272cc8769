#include "EjecutarYEsperar.h"

#include "ProcessLauncher.h"

qint32 EjecutarYEsperar(QWidget *, const QString &aPrograma, const QString &aParametros, bool)
{
    // Programs are started without a window of their own either way.
    return ProcessLauncher().Run(aPrograma, aParametros, /*aWait=*/true);
}
