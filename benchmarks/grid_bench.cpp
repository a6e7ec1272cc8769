// The kit's data grid on 100,000 rows of an embedded database, one mode per process so that the
// script times each whole process:
//   grid_bench prepare DB   creates the database and its rows
//   grid_bench grid DB      opens the query dataset, shows it in a grid window, Ctrl+End to the last
//                           row, then types ahead over the rows and prints the worst key's time and
//                           which key it was (every key's time with GRID_BENCH_KEYS set)
//   grid_bench bare DB      reads the same rows into a QStandardItemModel, shows a bare QTableView,
//                           Ctrl+End to the last row
#include "DAIBCDataSet.h"
#include "DAIBCDatabase.h"
#include "DBGridReglasVlr.h"
#include "DBGridVlr.h"
#include "FbClient.h"
#include "FormVlr.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRows = 100000;
const char *const kQuery = "SELECT ID, NOMBRE, FOLIO_DOCTO, IMPORTE FROM CLIENTES ORDER BY ID";

int prepare(const QString &aPath)
{
    TvlrDADatabase db;
    db.SetDBName(aPath);
    db.CreateDatabase();
    db.ExecSQL(QStringLiteral("CREATE TABLE CLIENTES (ID INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(40),"
                              " FOLIO_DOCTO CHAR(9), IMPORTE NUMERIC(15,2))"));
    if (db.DefaultTransaction()->InTransaction())
        db.DefaultTransaction()->Commit();
    FbTransaction transaction(db.Attachment());
    transaction.start();
    FbStatement fill(db.Attachment(), transaction);
    fill.prepare(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN"
                                " INSERT INTO CLIENTES VALUES (:I, 'Cliente ' || LPAD(:I, 6, '0'),"
                                " 'A' || LPAD(:I, 8, '0'), :I * 1.25); I = I + 1; END END")
                     .arg(kRows),
                 false);
    fill.execute();
    transaction.commit();
    return 0;
}

// Waits until the window has painted what the last step asked for.
void settle()
{
    QApplication::processEvents();
    QApplication::sendPostedEvents();
    QApplication::processEvents();
}

void ctrlEnd(QWidget *aView)
{
    aView->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(aView, &press);
    aView->repaint();
    settle();
}

int grid(const QString &aPath)
{
    TvlrDADatabase db;
    db.SetDBName(aPath);
    db.Open();
    TvlrDADataset dataSet;
    dataSet.SetConnection(&db);
    dataSet.SetSQL({QString::fromLatin1(kQuery)});
    dataSet.Open();
    TDataSource source;
    source.SetDataSet(&dataSet);

    TvlrForm form;
    form.resize(800, 600);
    auto *view = new TvlrDBGrid(&form);
    view->setGeometry(8, 8, 784, 584);
    view->SetUseFields(true);
    view->SetDataSource(&source);
    form.show();
    settle();
    ctrlEnd(view);
    if (dataSet.RecNo() != kRows) {
        std::fprintf(stderr, "grid: Ctrl+End reached record %d\n", dataSet.RecNo());
        return 1;
    }

    // Type-ahead over the name column: each key searches from the first record; "Cliente 1" is
    // only the last record, "Cliente 2" no record at all.
    view->setCurrentIndex(view->model()->index(view->currentIndex().row(), 1));
    std::vector<double> times;
    QStringList keys;   // what was typed up to each key, to name the worst one
    const auto typeText = [&](const QString &aText) {
        for (qsizetype i = 0; i < aText.size(); ++i) {
            QElapsedTimer timer;
            timer.start();
            view->ProcessSearchKey(aText.at(i));
            view->viewport()->repaint();
            times.push_back(timer.nsecsElapsed() / 1e6);
            keys.append(aText.left(i + 1));
        }
    };
    GridVlr::SetReloj([] { return qint64(0); });   // every key within the pause
    typeText(QStringLiteral("Cliente 1"));
    const int found = dataSet.RecNo();
    view->ProcessSearchKey(QChar(27));
    typeText(QStringLiteral("Cliente 2"));
    const auto worst = std::max_element(times.begin(), times.end());
    const QString worstKey = keys.at(worst - times.begin());
    double sum = 0;
    for (double t : times)
        sum += t;
    if (qEnvironmentVariableIsSet("GRID_BENCH_KEYS"))
        for (double t : times)
            std::printf("%.2f ", t);
    std::printf("type-ahead over %d rows: %zu keys, mean %.2f ms, worst %.2f ms per key (target <= 16), key %d:"
                " the '%s' of \"%s\"; \"Cliente 1\" found record %d\n",
                kRows, times.size(), sum / times.size(), *worst, int(worst - times.begin()) + 1,
                qPrintable(worstKey.right(1)), qPrintable(worstKey), found);
    return 0;
}

int bare(const QString &aPath)
{
    TvlrDADatabase db;
    db.SetDBName(aPath);
    db.Open();
    QStandardItemModel model(0, 4);
    model.setHorizontalHeaderLabels({"ID", "NOMBRE", "FOLIO_DOCTO", "IMPORTE"});
    {
        FbTransaction transaction(db.Attachment());
        transaction.start();
        FbStatement statement(db.Attachment(), transaction);
        statement.prepare(QString::fromLatin1(kQuery));
        statement.execute();
        int row = 0;
        model.setRowCount(kRows);
        while (statement.fetch()) {
            if (row >= model.rowCount())
                model.setRowCount(row + 1);
            for (int column = 0; column < 4; ++column)
                model.setItem(row, column, new QStandardItem(statement.value(column).toString()));
            ++row;
        }
        model.setRowCount(row);
        transaction.commit();
    }
    QWidget window;
    window.resize(800, 600);
    auto *view = new QTableView(&window);
    view->setGeometry(8, 8, 784, 584);
    view->setModel(&model);
    window.show();
    settle();
    view->setCurrentIndex(model.index(0, 0));
    ctrlEnd(view);
    if (view->currentIndex().row() != kRows - 1) {
        std::fprintf(stderr, "bare: Ctrl+End reached row %d\n", view->currentIndex().row());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: grid_bench prepare|grid|bare DATABASE\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString path = QString::fromLocal8Bit(argv[2]);
    if (mode == QLatin1String("prepare")) {
        QCoreApplication app(argc, argv);
        return prepare(path);
    }
    QApplication app(argc, argv);
    try {
        if (mode == QLatin1String("grid"))
            return grid(path);
        if (mode == QLatin1String("bare"))
            return bare(path);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 2;
}
