// Shows each kind of message box on the current display and saves what it looks like,
// with its caption drawn above it, to PNG files in the folder given on the command line.
#include "DialogsSp.h"
#include "EscalamientoFuncsVlr.h"
#include "MessageTexts.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

// Describes one screenshot: the output file, the caption choice, the message box arguments, and
// the pixel density and system version installed before the box is shown.
struct Shot
{
    const char *file;
    bool titled; // captioned with the application title, as the short functions are
    TMsgDlgTypeSp type;
    QString message;
    TMsgDlgButtonsSp buttons;
    int defaultButton;
    int cancelButton;
    // Fed into the fixed system description, so the same message can be captured at 144 ppi or
    // with an older system version.
    int ppi;
    TvlrVersionSO version;
};

// The grabbed client area under a plain title bar carrying the window's caption.
QImage withCaption(const QWidget *aBox, const QPixmap &aClient)
{
    // The image adds a 1-pixel border left, right and below, and a bar of 26 on top; a 300×120
    // client gives 302×147.
    const int bar = 26;
    // The grab is in device pixels, so the source rect is scaled by this ratio to draw the whole
    // grab into the device-independent client rect.
    const qreal ratio = aClient.devicePixelRatio();
    const QSize client = aClient.deviceIndependentSize().toSize();
    QImage image(client.width() + 2, client.height() + bar + 1, QImage::Format_ARGB32);
    image.fill(QColor(0x70, 0x70, 0x70));
    QPainter p(&image);
    p.fillRect(QRect(1, 1, client.width(), bar - 1), QColor(0x2b, 0x57, 0x9a));
    QFont font = aBox->font();
    font.setPixelSize(13);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    // The caption leaves 30 pixels on the right for the close glyph drawn next.
    p.drawText(QRect(9, 1, client.width() - 30, bar - 1), Qt::AlignVCenter | Qt::AlignLeft, aBox->windowTitle());
    p.drawText(QRect(client.width() - 20, 1, 16, bar - 1), Qt::AlignCenter, QStringLiteral("×"));
    p.drawPixmap(QRect(QPoint(1, bar), client), aClient, QRect(QPoint(0, 0), client * ratio));
    return image;
}

// Draws each of the three images in its own 280-pixel column, once on a white row and once on a
// dark row. Each copy appears at its natural size and at 192, 32 and 48 pixels. Returns false,
// without saving, as soon as one image is null.
bool saveImages(const QDir &aFolder)
{
    // The three message images at their own size and enlarged, on light and dark ground.
    const QStringList names = {QStringLiteral("MSG_ERROR"), QStringLiteral("MSG_WARNING"),
                               QStringLiteral("MSG_INFO")};
    QImage sheet(3 * 280, 2 * 280, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    p.fillRect(QRect(0, 280, sheet.width(), 280), QColor(0x30, 0x30, 0x30));
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < names.size(); ++i) {
        const QImage image = ImagenMensaje(names[i]);
        if (image.isNull())
            return false;
        for (int row = 0; row < 2; ++row) {
            p.drawImage(QPoint(i * 280 + 8, row * 280 + 8), image);
            p.drawImage(QRect(i * 280 + 80, row * 280 + 80, 192, 192), image);
            p.drawImage(QRect(i * 280 + 8, row * 280 + 80, 32, 32), image);
            p.drawImage(QRect(i * 280 + 8, row * 280 + 120, 48, 48), image);
        }
    }
    p.end();
    return sheet.save(aFolder.filePath(QStringLiteral("images.png")));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Fails with exit code 2 unless exactly one argument, the output folder, is given.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    QDir folder(QString::fromLocal8Bit(argv[1]));
    // Creates the folder and any missing parents; it is fine if it already exists.
    folder.mkpath(QStringLiteral("."));
    SetApplicationTitle(QStringLiteral("Kornexa"));

    const QString longLine = QStringLiteral("No fue posible registrar la conexión porque la carpeta de datos indicada "
                                            "no existe en el servidor o no se tienen permisos para leerla.");
    const std::vector<Shot> shots = {
        {"confirm.png", true, mtWarning, QStringLiteral("¿Desea eliminar la conexión \"Matriz\"?"), {mbYes, mbNo}, mbNo,
         mbNo, 96, {10, 0}},
        {"warning.png", true, mtWarning, QStringLiteral("Debe indicar el nombre de la conexión."), {mbOK}, mbOK, mbOK, 96,
         {10, 0}},
        {"error.png", true, mtError, QStringLiteral("Error al seleccionar conexión. Sucursal no existe."), {mbOK}, mbOK,
         mbOK, 96, {10, 0}},
        {"information.png", false, mtInformation,
         QStringLiteral("La conexión se registró correctamente.\r\nReinicie Velora para usarla."), {mbOK}, mbOK, mbOK,
         96, {10, 0}},
        {"confirmation.png", false, mtConfirmation, QStringLiteral("¿Guardar los cambios?"),
         {mbYes, mbNo, mbCancel, mbHelp}, mbYes, mbCancel, 96, {10, 0}},
        {"custom.png", false, mtCustom, QStringLiteral("Mensaje sin imagen."), {mbOK}, mbOK, mbOK, 96, {10, 0}},
        {"long-line.png", false, mtError, longLine, {mbOK}, mbOK, mbOK, 96, {10, 0}},
        {"many-buttons.png", false, mtWarning, QStringLiteral("¿Reemplazar el archivo?"),
         TMsgDlgButtonsSp::FromBits(0x0FFF), mbYes, mbCancel, 96, {10, 0}},
        {"confirm-150.png", true, mtWarning, QStringLiteral("¿Desea eliminar la conexión \"Matriz\"?"), {mbYes, mbNo}, mbNo,
         mbNo, 144, {10, 0}},
        {"error-150.png", true, mtError, QStringLiteral("Error al seleccionar conexión. Sucursal no existe."), {mbOK}, mbOK,
         mbOK, 144, {10, 0}},
        {"warning-old-system.png", false, mtWarning, QStringLiteral("Debe indicar el nombre de la conexión."), {mbOK}, mbOK,
         mbOK, 96, {6, 1}},
        {"confirmation-old-system.png", false, mtConfirmation, QStringLiteral("¿Guardar los cambios?"), {mbYes, mbNo},
         mbYes, mbNo, 96, {6, 1}},
    };

    // A failed image sheet counts as one failure, and each screenshot that cannot be saved adds
    // another.
    int failures = saveImages(folder) ? 0 : 1;
    for (const Shot &shot : shots) {
        auto sistema = std::make_unique<TvlrFixedSistemaInfo>();
        sistema->Ppi = shot.ppi;
        sistema->Version = shot.version;
        // Desktop and work area come from the real primary screen, so the box is placed as it
        // would be on this display; with no screen they keep their defaults.
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            sistema->Desktop = screen->size();
            sistema->Work = screen->availableGeometry();
        }
        TvlrEscalamientoFuncs::SetSistema(std::move(sistema));

        QTimer grabber;
        // Polls every 10 ms while MessageDlgSp blocks. Once a visible TMessageForm is the active
        // modal widget, polling stops, so the box is grabbed only once.
        QObject::connect(&grabber, &QTimer::timeout, [&] {
            auto *box = qobject_cast<TMessageForm *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            grabber.stop();
            // Give the window a moment to paint before it is grabbed.
            QTimer::singleShot(150, box, [&, box] {
                const QString path = folder.filePath(QString::fromLatin1(shot.file));
                if (!withCaption(box, box->grab()).save(path))
                    ++failures;
                // Closing the box lets MessageDlgSp return, and the loop goes on to the next shot.
                box->done(mrNone);
            });
        });
        grabber.start(10);
        // Only titled rows pass the application title as caption; the others pass an empty one.
        MessageDlgSp(nullptr, shot.message, shot.type, shot.titled ? ApplicationTitle() : QString(), shot.buttons, shot.defaultButton,
                     shot.cancelButton, 0);
    }
    // Prints where the files went; the exit code is 0 only if every save succeeded.
    std::printf("%s\n", qPrintable(folder.absolutePath()));
    return failures == 0 ? 0 : 1;
}
