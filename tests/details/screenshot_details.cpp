// Shows the grid window and the text window under an X display and saves what the screen shows of
// each to PNG files in the folder given as the first argument.
#include "DBGridVlr.h"
#include "DataSetMemVlr.h"
#include "DetallesFrm.h"
#include "DetallesMemoFrm.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

// Must be called before exec(): the single-shot timer fires from the dialog's event loop 600 ms
// later, grabs the screen area under the window's frame, saves it as PNG (the file's suffix picks
// the format), prints its path and accepts the dialog so exec() returns. The timer belongs to the
// window, so it cannot fire after the window is gone.
void capture(QWidget *aWindow, const QString &aFile)
{
    QTimer::singleShot(600, aWindow, [aWindow, aFile] {
        const QRect frame = aWindow->frameGeometry();
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(),
                                                                          frame.height());
        shot.save(aFile);
        std::printf("%s\n", qPrintable(aFile));
        // The cast assumes every window passed in is a dialog, as both forms below are.
        static_cast<QDialog *>(aWindow)->accept();
    });
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Without an argument the images go to the current folder; mkpath also creates missing parent
    // folders and succeeds when the folder already exists.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(folder);

    TMemDataSet dataSet;
    dataSet.AddField(QStringLiteral("CLAVE"), ftInteger);
    dataSet.AddField(QStringLiteral("NOMBRE"), ftString, 40);
    dataSet.AddField(QStringLiteral("MOTIVO"), ftString, 60);
    QVector<QVector<QVariant>> rows;
    const QStringList names = {"Peña Ruiz, María", "Gómez Torres, José", "Núñez Arriaga, Inés", "López Vega, Raúl"};
    const QStringList reasons = {"RFC inválido", "Cuenta sin saldo", "Fecha fuera del periodo", "Folio repetido"};
    // i % names.size() cycles through the four names, so record 1 gets the second name and record
    // 4 the first; 1234 rows make the footer count need a thousands separator.
    for (int i = 1; i <= 1234; ++i)
        rows.append({i, names.at(i % names.size()), reasons.at(i % reasons.size())});
    dataSet.SetRows(rows);
    dataSet.Open();

    TMsgDlgDetails details;
    details.Caption = QStringLiteral("Rechazos de la importación");
    details.Dataset = &dataSet;
    // Triples of field name, display width and column title.
    details.ConfGrid = QStringLiteral("CLAVE;6;Clave;NOMBRE;24;Nombre;MOTIVO;24;Motivo");
    details.MinWidth = 480;
    details.MinHeight = 220;
    details.Footer = QStringLiteral("registros rechazados");
    {
        TDetallesForm form(nullptr);
        form.Preparar(details);
        capture(&form, folder + QStringLiteral("/grid-window.png"));
        form.exec();
    }

    TMsgDlgDetails text;
    text.Footer = QStringLiteral("No fue posible conectar con la base de datos.\r\n"
                                 "Servidor: inet://servidor/3050\r\n"
                                 "Mensaje de Firebird: unavailable database\r\n"
                                 "Código SQL: -902");
    text.ShowBtnGuardar = true;
    text.WrapText = true;
    text.MinWidth = 469;
    text.MinHeight = 140;
    {
        TDetallesMemoForm form(nullptr);
        form.Preparar(text);
        capture(&form, folder + QStringLiteral("/text-window.png"));
        form.exec();
    }
    return 0;
}
