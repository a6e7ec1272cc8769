#pragma once

#include "DetallesReglasVlr.h"
#include "DialogsSp.h"
#include "FormVlr.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLabel;
class TDataSet;
class TDataSource;
class TvlrButton;
class TvlrDBGrid;
class TvlrEnterAsTab;

// What the save dialog shows and what the user chose in it.
struct TDialogoGuardarVlr
{
    QString Title = QStringLiteral("Guardar en archivo");
    QString Filter = QStringLiteral("txt (*.TXT *.txt)");
    QString InitialDir;
    QString FileName;
    int FilterIndex = 0;
};

// Shows the save dialog; false when the user cancels. The default is Qt's file dialog; tests
// answer it themselves. An empty function puts the default back.
using TMostrarDialogoGuardar = std::function<bool(QWidget *aParent, TDialogoGuardarVlr &aDialogo)>;
void SetDialogoGuardarDetalles(TMostrarDialogoGuardar aMostrar);

// What both details windows share: saving their content to a text file whose name is
// remembered per user.
class TDetallesBaseForm : public TvlrForm
{
    Q_OBJECT

public:
    explicit TDetallesBaseForm(QObject *aOwner);
    ~TDetallesBaseForm() override;

    // The remembered full name of the last saved file; false when none is stored.
    bool LoadFileName(QString &FileName) const;
    void SaveFileNameTipo(const QString &lFileName) const;
    static QString StripOffPath(const QString &Value);
    // Raise "Error al tratar de crear: " + the name, and "No es posible encontrar el archivo.".
    void CreaArch(const QString &FileName);
    void Open(const QString &FileName);
    // Raises an error with the file's name and the system's reason when the line cannot be written.
    void WriteLine(const QString &s);
    void Close(bool Eliminar);

    // Asks for a file and writes the content, until it is written or the user cancels.
    void btnGuardarClick();
    bool VengoDeGuardar() const { return FVengoDeGuardar; }

    TvlrEnterAsTab *EnterAsTab = nullptr;
    TvlrButton *btnAceptar = nullptr;
    TvlrButton *btnGuardar = nullptr;

protected:
    // The lines the file gets.
    virtual QStringList LineasContenido() const = 0;
    void showEvent(QShowEvent *aEvent) override;
    void ReportarErrores(const std::function<void()> &aAccion);

    bool FAbierto = false;
    QFile FFile;
    QString FFileName;
    bool FVengoDeGuardar = false;

private:
    // Writes the lines into a new file aNombre, which is removed again when any of it fails.
    void GuardarArchivo(const QString &aNombre, const QStringList &aLineas);
    void Escribir(const QByteArray &aBytes);
    [[noreturn]] void FallaEscritura();

    DetallesVlr::TCodificacion FCodificacion = DetallesVlr::TCodificacion::Ansi;
};

// A read-only grid of a dataset's records with an optional count line.
class TDetallesForm : public TDetallesBaseForm
{
    Q_OBJECT

public:
    explicit TDetallesForm(QObject *aOwner);

    // Everything the opening does before the window is shown: caption, sizes, layout, the
    // dataset's columns as ConfGrid sets them and the count line. Raises the dataset's or the
    // conversion's error for a ConfGrid that names a missing field or a width that is no number.
    void Preparar(const TMsgDlgDetails &aDetails);

    TDataSource *dtsrcDetalles = nullptr;
    TvlrDBGrid *grdDetalles = nullptr;
    QLabel *lblFooter = nullptr;

protected:
    QStringList LineasContenido() const override;

private:
    TDataSet *FDataSet = nullptr;
    QString FFooter;
    int FFactorEscalaParent = 0;
};

// Opens the grid window on aDetails.Dataset, modally. The window stays with its owner when a
// save was made from it, and is freed at once otherwise.
void MostrarDetallesGrid(QWidget *aOwner, const TMsgDlgDetails &aDetails);
// Opens the window a "Details" button shows: the grid window with a dataset, the text one without.
void MostrarDetalles(QWidget *aOwner, const TMsgDlgDetails &aDetails);
