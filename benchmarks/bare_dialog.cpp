// The reference for the program's start-up: a bare Qt dialog with the same widgets, title and size
// as the connection dialog, closed with Esc. It reads no settings and lists no servers.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Nueva conexión"));
    dialog.setFixedSize(415, 123);
    auto label = [&dialog](const QString &text, int x, int y) { (new QLabel(text, &dialog))->move(x, y); };
    label(QStringLiteral("&Tipo de conexión:"), 8, 12);
    label(QStringLiteral("&Nombre:"), 8, 40);
    label(QStringLiteral("&Servidor:"), 8, 68);
    label(QStringLiteral("&Carpeta de datos:"), 8, 96);
    auto *tipo = new QComboBox(&dialog);
    tipo->addItems({QStringLiteral("Local"), QStringLiteral("Remota")});
    tipo->setGeometry(108, 8, 209, 21);
    (new QLineEdit(QStringLiteral("Local"), &dialog))->setGeometry(108, 36, 209, 21);
    auto *servidor = new QComboBox(&dialog);
    servidor->setEditable(true);
    servidor->setGeometry(108, 64, 209, 21);
    (new QLineEdit(QStringLiteral("C:\\Velora datos\\"), &dialog))->setGeometry(108, 92, 209, 21);
    (new QPushButton(QStringLiteral("&Aceptar"), &dialog))->setGeometry(332, 8, 75, 22);
    (new QPushButton(QStringLiteral("Cancelar"), &dialog))->setGeometry(332, 36, 75, 22);
    (new QPushButton(QStringLiteral("&Eliminar..."), &dialog))->setGeometry(332, 64, 75, 22);
    dialog.show();
    return app.exec();
}
