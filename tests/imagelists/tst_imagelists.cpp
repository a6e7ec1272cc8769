// Image collections loaded from a resource library, and the image lists they feed.
#include "FakeResourceLibrary.h"
#include "FormVlr.h"
#include "ImageCollectionVlr.h"
#include "ImgLstVlr.h"
#include "VlrError.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Folders holding RCC libraries built by make_test_library; by the expectations below, sin32 lacks
// a 32-pixel QueEs and a name list.
const QString Completa = QStringLiteral(TEST_LIBRARIES_DIR "/completa");
const QString Sin32 = QStringLiteral(TEST_LIBRARIES_DIR "/sin32");
// The message expected whenever the library cannot be loaded.
const QString MsgErrorLibreria = QStringLiteral("Error al cargar la librería VlrRes.dll");
const QList<qint32> TodosLosTamanos = {16, 20, 24, 28, 32};

// Installs a loader that reads VlrRes.rcc from the given folder; cleanup removes it after every
// test.
void UsarCarpeta(const QString &aCarpeta)
{
    SetResourceLibraryLoader(std::make_unique<TvlrRccResourceLibraryLoader>(aCarpeta));
}

// A collection whose images a test adds one by one.
class TColeccionPrueba : public TvlrImageCollection
{
public:
    // Sets the protected members the base class reads: the sizes each added image is looked for
    // in, and whether the legacy variant is preferred.
    TColeccionPrueba(const QList<qint32> &aSizes, bool aEsLegacy)
    {
        FSizes = aSizes;
        FEsLegacy = aEsLegacy;
    }
    using TvlrImageCollection::AgregarImagen;

protected:
    // Loads nothing, so the collection starts empty and each test fills it through AgregarImagen,
    // which the using declaration makes public.
    void CargarImagenes() override {}
};

// The test images are flat: red is the source size times four, green 255 for the normal
// variant and 0 for the legacy one.
int TamanoFuente(const QImage &aImage)
{
    // Reads the red channel of the centre pixel and divides it by four. A 20-pixel source has red
    // 80 and gives 20; since the image is flat, scaling does not change the answer.
    return QColor(aImage.pixel(aImage.width() / 2, aImage.height() / 2)).red() / 4;
}
bool EsLegacy(const QImage &aImage)
{
    // Only the legacy variant has a green channel of 0.
    return QColor(aImage.pixel(aImage.width() / 2, aImage.height() / 2)).green() == 0;
}

// Returns the widths of the sources in order, or an empty list if any source is not square, so a
// size comparison against any expected list then fails.
QList<int> Tamanos(const QList<QImage> &aSources)
{
    QList<int> sizes;
    for (const QImage &source : aSources) {
        if (source.width() != source.height())
            return {};
        sizes.append(source.width());
    }
    return sizes;
}

// A normal-variant flat image like the ones make_test_library writes, used for the in-memory
// libraries.
QByteArray Png(int aSize)
{
    QImage image(aSize, aSize, QImage::Format_ARGB32);
    image.fill(QColor(aSize * 4, 255, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The editing collection's resources in memory, every size of every image.
std::shared_ptr<TFakeResources> RecursosEdicion()
{
    // Keys follow the fake library's "<type>/<name>" form, for example "PNG/VLR_Copiar_16".
    auto resources = std::make_shared<TFakeResources>();
    for (const QString &name : TvlrEdtImageCollection16::Nombres())
        for (const int size : TodosLosTamanos)
            resources->Data.insert(QStringLiteral("PNG/VLR_%1_%2").arg(name).arg(size), Png(size));
    return resources;
}

// Returns the message of the EVlrError the action throws, or an empty string if it throws none;
// any other exception passes through.
QString ErrorDe(const std::function<void()> &aAccion)
{
    try {
        aAccion();
    } catch (const EVlrError &e) {
        return e.message();
    }
    return QString();
}

} // namespace

// Lets the data rows carry the loading actions as std::function values.
Q_DECLARE_METATYPE(std::function<void()>)

class TestImageLists : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function and every data row, removing the loader that the test
    // installed.
    void cleanup() { SetResourceLibraryLoader(nullptr); }

    void editingCollectionLoadsEveryImageInEverySize();
    void variantPreference_data();
    void variantPreference();
    void repeatedNamesGetNumberedItems();
    void missingImageStopsTheLoad_data();
    void missingImageStopsTheLoad();
    void missingLibrary_data();
    void missingLibrary();
    void failedConstructionIsNotKeptAndIsRetried();
    void unreadableResource_data();
    void unreadableResource();
    void imagesAreDecodedWhenFirstDrawn();
    void listsShareOneCollection();
    void listPicksTheSourceForTheScale_data();
    void listPicksTheSourceForTheScale();
    void iconHoldsEverySourceSize();
    void libraryIsLookedForBesideTheProgram();
    void realLibraryBesideTheProgram();
};

void TestImageLists::editingCollectionLoadsEveryImageInEverySize()
{
    UsarCarpeta(Completa);
    const TvlrEdtImageCollection16 &collection = VlrEdtImageCollection16();
    // All seven names of the editing collection, in Nombres order, with every size of the normal
    // variant.
    QCOMPARE(collection.Count(), 7);
    for (int i = 0; i < collection.Count(); ++i) {
        QCOMPARE(collection.Name(i), TvlrEdtImageCollection16::Nombres().at(i));
        const QList<QImage> sources = collection.Sources(i);
        QCOMPARE(Tamanos(sources), QList<int>({16, 20, 24, 28, 32}));
        for (const QImage &source : sources) {
            QCOMPARE(TamanoFuente(source), source.width());
            QVERIFY(!EsLegacy(source));
        }
    }
    // eiCalc and eiQueEs are indexes into the collection, checked here against their names.
    QCOMPARE(collection.Name(eiCalc), QStringLiteral("Calc"));
    QCOMPARE(collection.Name(eiQueEs), QStringLiteral("QueEs"));
}

void TestImageLists::variantPreference_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("esLegacy");
    QTest::addColumn<QList<qint32>>("sizes");
    QTest::addColumn<QList<bool>>("legacyLoaded");

    // The last column gives, for each requested size, whether the legacy variant must be the one
    // loaded.
    const QList<bool> fiveLegacy(5, true);
    const QList<bool> fiveNormal(5, false);
    QTest::newRow("only legacy, normal preferred") << "Antiguo" << false << TodosLosTamanos << fiveLegacy;
    QTest::newRow("only normal, legacy preferred") << "Deshacer" << true << TodosLosTamanos << fiveNormal;
    QTest::newRow("both, normal preferred") << "Ambas" << false << TodosLosTamanos << fiveNormal;
    QTest::newRow("both, legacy preferred") << "Ambas" << true << TodosLosTamanos << fiveLegacy;
    // Each size looks for its own variant.
    QTest::newRow("mixed sizes, normal preferred") << "Mixta" << false << QList<qint32>{16, 20} << QList<bool>{false, true};
    // Mixta has 16 pixels only in the normal variant and 20 only in the legacy one, so both
    // preferences load the same pair.
    QTest::newRow("mixed sizes, legacy preferred") << "Mixta" << true << QList<qint32>{16, 20} << QList<bool>{false, true};
}

void TestImageLists::variantPreference()
{
    QFETCH(QString, name);
    QFETCH(bool, esLegacy);
    QFETCH(QList<qint32>, sizes);
    QFETCH(QList<bool>, legacyLoaded);

    UsarCarpeta(Completa);
    TColeccionPrueba collection(sizes, esLegacy);
    collection.AgregarImagen(name);
    QCOMPARE(collection.Count(), 1);
    QCOMPARE(collection.Name(0), name);
    const QList<QImage> sources = collection.Sources(0);
    // One source per requested size, in the order the sizes were requested.
    QCOMPARE(sources.size(), sizes.size());
    for (int i = 0; i < sources.size(); ++i) {
        QCOMPARE(sources.at(i).width(), sizes.at(i));
        QCOMPARE(EsLegacy(sources.at(i)), legacyLoaded.at(i));
    }
}

void TestImageLists::repeatedNamesGetNumberedItems()
{
    UsarCarpeta(Completa);
    // The library's list: 1Nuevo, Nuevo, Nuevo, Abrir, Nuevo.
    const TvlrImageCollection16 &collection = VlrImageCollection16();
    QCOMPARE(collection.Count(), 5);
    const QStringList expected = {"1Nuevo", "Nuevo", "2Nuevo", "Abrir", "3Nuevo"};
    for (int i = 0; i < collection.Count(); ++i) {
        QCOMPARE(collection.Name(i), expected.at(i));
        // The general collection is loaded in four sizes, without 32 pixels.
        QCOMPARE(Tamanos(collection.Sources(i)), QList<int>({16, 20, 24, 28}));
    }

    // An item of its own for the same name loaded twice, not more sources in the first one.
    TColeccionPrueba twice({16, 20}, false);
    twice.AgregarImagen("Abrir");
    twice.AgregarImagen("Abrir");
    QCOMPARE(twice.Count(), 2);
    // The second Abrir gets the first free number, 1, and the same two sizes as the first.
    QCOMPARE(twice.Name(1), QStringLiteral("1Abrir"));
    QCOMPARE(twice.Sources(0).size(), 2);
    QCOMPARE(twice.Sources(1).size(), 2);
}

void TestImageLists::missingImageStopsTheLoad_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<std::function<void()>>("load");
    QTest::addColumn<QString>("message");

    // Each row names the image, or the name list, that the load stops at.
    QTest::newRow("one size missing") << Completa << std::function<void()>([] {
        TColeccionPrueba collection(TodosLosTamanos, false);
        collection.AgregarImagen("Parcial");
    }) << "EL recurso Parcial no ha encontrado.";
    QTest::newRow("no variant at all") << Completa << std::function<void()>([] {
        TColeccionPrueba collection(TodosLosTamanos, true);
        collection.AgregarImagen("Inexistente");
    }) << "EL recurso Inexistente no ha encontrado.";
    QTest::newRow("editing collection, QueEs without 32 pixels")
        << Sin32 << std::function<void()>([] { VlrEdtImageCollection16(); }) << "EL recurso QueEs no ha encontrado.";
    QTest::newRow("edit list, QueEs without 32 pixels")
        << Sin32 << std::function<void()>([] { TvlrEdtImgLst16 list; }) << "EL recurso QueEs no ha encontrado.";
    QTest::newRow("general collection, library without a name list")
        << Sin32 << std::function<void()>([] { TvlrImgLst16 list; }) << "EL recurso VLR_Nombres no ha encontrado.";
}

void TestImageLists::missingImageStopsTheLoad()
{
    QFETCH(QString, library);
    QFETCH(std::function<void()>, load);
    QFETCH(QString, message);

    UsarCarpeta(library);
    // The load runs twice and fails the same way both times.
    QCOMPARE(ErrorDe(load), message);
    // A later request meets the same gap again: nothing half-loaded was kept.
    QCOMPARE(ErrorDe(load), message);
}

void TestImageLists::missingLibrary_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("isFolder");

    // The library is absent, holds bytes that are not a resource bundle, or is a folder with the
    // library's name.
    QTest::newRow("no library") << QByteArray() << false;
    QTest::newRow("not a resource file") << QByteArray("MZ not a resource bundle") << false;
    QTest::newRow("a folder by that name") << QByteArray() << true;
}

void TestImageLists::missingLibrary()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, isFolder);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("VlrRes.rcc");
    if (isFolder) {
        QVERIFY(QDir(folder.path()).mkdir("VlrRes.rcc"));
    } else if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    UsarCarpeta(folder.path());

    // Asking for the collection and creating either list all fail with the library message.
    QCOMPARE(ErrorDe([] { VlrEdtImageCollection16(); }), MsgErrorLibreria);
    // The failure reaches whoever creates a list.
    QCOMPARE(ErrorDe([] { TvlrImgLst16 list; }), MsgErrorLibreria);
    QCOMPARE(ErrorDe([] { TvlrEdtImgLst16 list; }), MsgErrorLibreria);

    // A library that is not loaded is looked for again on the next request.
    if (isFolder)
        QVERIFY(QDir(path).removeRecursively());
    else
        QFile::remove(path);
    // With a valid library in place, a new list loads all seven images.
    QVERIFY(QFile::copy(Completa + "/VlrRes.rcc", path));
    TvlrEdtImgLst16 list;
    QCOMPARE(list.Count(), 7);
}

void TestImageLists::failedConstructionIsNotKeptAndIsRetried()
{
    const std::shared_ptr<TFakeResources> resources = RecursosEdicion();
    // Removing the last size of the last image makes the load fail as late as it can.
    resources->Data.remove("PNG/VLR_QueEs_32");
    int loads = 0;
    SetResourceLibraryLoader(std::make_unique<TCountingLoader>(resources, &loads));

    QCOMPARE(ErrorDe([] { VlrEdtImageCollection16(); }), QStringLiteral("EL recurso QueEs no ha encontrado."));
    // Six images of five sizes and four sizes of the seventh.
    QCOMPARE(resources->Opens, 34);

    resources->Data.insert("PNG/VLR_QueEs_32", Png(32));
    TvlrEdtImageCollection16 *first = &VlrEdtImageCollection16();
    // Loaded again from the first image.
    QCOMPARE(resources->Opens, 34 + 35);
    QCOMPARE(first->Count(), 7);
    QCOMPARE(first->Name(0), QStringLiteral("Deshacer"));
    QCOMPARE(first->Sources(eiQueEs).size(), 5);

    // Kept from now on; the library stayed loaded through the failure.
    QCOMPARE(&VlrEdtImageCollection16(), first);
    // The kept collection is returned without more opens, and the library was loaded only once
    // across the failure and the retry.
    QCOMPARE(resources->Opens, 69);
    QCOMPARE(loads, 1);
}

void TestImageLists::unreadableResource_data()
{
    QTest::addColumn<bool>("fake");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");

    // The fake row makes Open throw with the OpenError text; the real row reads Roto, which holds
    // bytes that are not an image. Both messages carry the same prefix.
    QTest::newRow("cannot be opened") << true << "Copiar"
                                      << "Se ha presentado un problema al cargar un recurso. disco dañado";
    QTest::newRow("not an image")
        << false << "Roto"
        << "Se ha presentado un problema al cargar un recurso. El recurso VLR_Roto_16 no es una imagen PNG válida.";
}

void TestImageLists::unreadableResource()
{
    QFETCH(bool, fake);
    QFETCH(QString, name);
    QFETCH(QString, message);

    int loads = 0;
    if (fake) {
        const std::shared_ptr<TFakeResources> resources = RecursosEdicion();
        resources->Data.remove("PNG/VLR_Copiar_16");
        resources->Unreadable.insert("PNG/VLR_Copiar_16");
        SetResourceLibraryLoader(std::make_unique<TCountingLoader>(resources, &loads));
    } else {
        UsarCarpeta(Completa);
    }
    TColeccionPrueba collection({16}, false);
    QCOMPARE(ErrorDe([&] { collection.AgregarImagen(name); }), message);
    // A failed add keeps no item.
    QCOMPARE(collection.Count(), 0);
}

void TestImageLists::imagesAreDecodedWhenFirstDrawn()
{
    const std::shared_ptr<TFakeResources> resources = RecursosEdicion();
    // The signature and header chunk of a PNG, then a body that does not decode.
    const QByteArray damagedBody = Png(16).left(33) + QByteArray(40, 'x');
    QByteArray damagedHeader = Png(16);
    damagedHeader[20] = char(damagedHeader[20] ^ 1);   // the height, no longer matching the CRC
    resources->Data.insert("PNG/VLR_Copiar_16", damagedBody);
    resources->Data.insert("PNG/VLR_Pegar_16", damagedHeader);
    int loads = 0;
    SetResourceLibraryLoader(std::make_unique<TCountingLoader>(resources, &loads));

    TColeccionPrueba collection({16, 20}, false);
    // A bad header is found when the image is added, and nothing is kept for it.
    QCOMPARE(ErrorDe([&] { collection.AgregarImagen("Pegar"); }),
             "Se ha presentado un problema al cargar un recurso. El recurso VLR_Pegar_16 no es una imagen PNG válida.");
    // Copiar's header is valid, so adding it succeeds even though its body does not decode.
    collection.AgregarImagen("Copiar");
    QCOMPARE(collection.Count(), 1);

    // The body is read at the first drawing, once; the other sizes still draw.
    QTest::ignoreMessage(QtWarningMsg,
                         "Se ha presentado un problema al cargar un recurso. El recurso VLR_Copiar_16 no es una imagen PNG válida.");
    // Drawing at 16 pixels decodes the body, logs the warning and yields a null image. The
    // 16-pixel source is then dropped while 20 pixels still draws.
    QVERIFY(collection.GetImage(0, 16, 16).isNull());
    QCOMPARE(Tamanos(collection.Sources(0)), QList<int>({20}));
    QCOMPARE(TamanoFuente(collection.GetImage(0, 20, 20)), 20);
}

void TestImageLists::listsShareOneCollection()
{
    int loads = 0;
    SetResourceLibraryLoader(
        std::make_unique<TCountingLoader>(std::make_unique<TvlrRccResourceLibraryLoader>(Completa), &loads));

    auto first = std::make_unique<TvlrEdtImgLst16>();
    TvlrEdtImgLst16 second;
    // All edit lists share one collection, which is the one VlrEdtImageCollection16 returns; the
    // general lists share another.
    QVERIFY(first->ImageCollection() != nullptr);
    QCOMPARE(first->ImageCollection(), second.ImageCollection());
    QCOMPARE(second.ImageCollection(), static_cast<TImageCollection *>(&VlrEdtImageCollection16()));

    TvlrImgLst16 general;
    TvlrImgLst16 general2;
    QCOMPARE(general.ImageCollection(), general2.ImageCollection());
    QVERIFY(general.ImageCollection() != second.ImageCollection());
    // Both collections came from one load of the library.
    QCOMPARE(loads, 1);

    // The collection outlives the list that first asked for it.
    first.reset();
    QCOMPARE(second.Count(), 7);
    QVERIFY(!second.Pixmap(eiPegar).isNull());
    QCOMPARE(&VlrEdtImageCollection16(), second.ImageCollection());
}

void TestImageLists::listPicksTheSourceForTheScale_data()
{
    QTest::addColumn<bool>("general");
    QTest::addColumn<int>("ppi");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<int>("source");

    // Requested pixels are 16 × ppi / 96 × ratio. At 106 ppi this is about 17.7, rounded to 18,
    // and the smallest larger source is 20. At 168 ppi on a double-density screen it is 56, above
    // every source, so 32 is used. The general list's largest source is 28.
    QTest::newRow("100 %") << false << 96 << 1.0 << 16 << 16;
    QTest::newRow("125 %") << false << 120 << 1.0 << 20 << 20;
    QTest::newRow("150 %") << false << 144 << 1.0 << 24 << 24;
    QTest::newRow("175 %") << false << 168 << 1.0 << 28 << 28;
    QTest::newRow("100 %, double-density screen") << false << 96 << 2.0 << 32 << 32;
    // No source of that size: the smallest larger one, drawn smaller.
    QTest::newRow("110 %") << false << 106 << 1.0 << 18 << 20;
    // Larger than any source: the largest.
    QTest::newRow("175 %, double-density screen") << false << 168 << 2.0 << 56 << 32;
    QTest::newRow("general list, double-density screen") << true << 96 << 2.0 << 32 << 28;
    QTest::newRow("general list, 125 %") << true << 120 << 1.0 << 20 << 20;
}

void TestImageLists::listPicksTheSourceForTheScale()
{
    QFETCH(bool, general);
    QFETCH(int, ppi);
    QFETCH(qreal, ratio);
    QFETCH(int, pixels);
    QFETCH(int, source);

    UsarCarpeta(Completa);
    TvlrForm form;
    if (ppi != 96)
        form.ScaleForPPI(ppi);
    QCOMPARE(form.PixelsPerInch(), ppi);
    // Owned by a control of the form, as a context menu's list is.
    QWidget control(&form);
    std::unique_ptr<TvlrImgLst> list;
    if (general)
        list = std::make_unique<TvlrImgLst16>(&control);
    else
        list = std::make_unique<TvlrEdtImgLst16>(&control);

    // The list's logical size is pixels / ratio rounded: 32 / 2.0 gives 16 and 56 / 2.0 gives 28.
    const int logical = pixels / ratio + 0.5;
    QCOMPARE(list->ImageSize(), QSize(logical, logical));
    for (int i = 0; i < list->Count(); ++i) {
        const QPixmap pixmap = list->Pixmap(i, ratio);
        QCOMPARE(pixmap.size(), QSize(pixels, pixels));
        QCOMPARE(pixmap.devicePixelRatio(), ratio);
        QCOMPARE(TamanoFuente(pixmap.toImage()), source);
    }
    // Indexes outside 0 to Count - 1 give a null pixmap.
    QVERIFY(list->Pixmap(list->Count()).isNull());
    QVERIFY(list->Pixmap(-1).isNull());
}

void TestImageLists::iconHoldsEverySourceSize()
{
    UsarCarpeta(Completa);
    const TvlrEdtImgLst16 list;
    QCOMPARE(list.Count(), 7);
    // Without a form the list is at 96 pixels per inch.
    QCOMPARE(list.ImageSize(), QSize(16, 16));
    const QIcon icon = list.Icon(eiCortar);
    // The icon holds one pixmap for each source size.
    QCOMPARE(icon.availableSizes(),
             QList<QSize>({QSize(16, 16), QSize(20, 20), QSize(24, 24), QSize(28, 28), QSize(32, 32)}));
    QCOMPARE(TamanoFuente(icon.pixmap(QSize(24, 24)).toImage()), 24);
    // Index 7 equals Count, so the icon is null.
    QVERIFY(list.Icon(7).isNull());

    // It draws as an icon holding the same images as pixmaps draws, in every mode and size.
    QIcon pixmaps;
    // A reference icon built from the same sources, to check the list's icon draws the same in
    // every mode and at sizes both between and beyond the sources.
    for (const QImage &source : list.ImageCollection()->Sources(eiCortar))
        pixmaps.addPixmap(QPixmap::fromImage(source));
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
        for (const int side : {8, 16, 18, 22, 32, 40}) {
            const QSize size(side, side);
            QCOMPARE(icon.actualSize(size, mode), pixmaps.actualSize(size, mode));
            QCOMPARE(icon.pixmap(size, mode).toImage().convertToFormat(QImage::Format_ARGB32),
                     pixmaps.pixmap(size, mode).toImage().convertToFormat(QImage::Format_ARGB32));
        }
    }
    // Both images are filled separately after the copy, so each gets its own white canvas before
    // the disabled icons are painted on it.
    QImage painted(QSize(20, 20), QImage::Format_ARGB32);
    QImage expected = painted;
    painted.fill(Qt::white);
    expected.fill(Qt::white);
    {
        QPainter painter(&painted);
        icon.paint(&painter, QRect(0, 0, 20, 20), Qt::AlignCenter, QIcon::Disabled);
    }
    {
        QPainter painter(&expected);
        pixmaps.paint(&painter, QRect(0, 0, 20, 20), Qt::AlignCenter, QIcon::Disabled);
    }
    QCOMPARE(painted, expected);
}

void TestImageLists::libraryIsLookedForBesideTheProgram()
{
    // With no loader installed, the library is looked for as VlrRes.rcc beside the program; the
    // test needs no such file there at the start.
    const QString beside = QCoreApplication::applicationDirPath() + "/VlrRes.rcc";
    QVERIFY(!QFile::exists(beside));
    QCOMPARE(ErrorDe([] { VlrEdtImageCollection16(); }), MsgErrorLibreria);

    QVERIFY(QFile::copy(Completa + "/VlrRes.rcc", beside));
    // On leaving, the guard calls LiberarImageCollections and then removes the copy, so later
    // tests neither find the library beside the program nor keep these collections.
    const auto removeCopy = qScopeGuard([&] {
        LiberarImageCollections();
        QFile::remove(beside);
    });
    QCOMPARE(VlrEdtImageCollection16().Count(), 7);
}

void TestImageLists::realLibraryBesideTheProgram()
{
    // PROGRAM_DIR holds the real library rather than a generated one.
    UsarCarpeta(QStringLiteral(PROGRAM_DIR));
    const TvlrEdtImgLst16 edit;
    QCOMPARE(edit.Count(), 7);
    for (int i = 0; i < edit.Count(); ++i) {
        const QList<QImage> sources = edit.ImageCollection()->Sources(i);
        QCOMPARE(Tamanos(sources), QList<int>({16, 20, 24, 28, 32}));
        // A glyph is drawn in every size: some pixels opaque, some not.
        for (const QImage &source : sources) {
            // A pixel counts as opaque when its alpha is above 128; a real glyph has some opaque
            // pixels and some that are not.
            int opaque = 0;
            for (int y = 0; y < source.height(); ++y)
                for (int x = 0; x < source.width(); ++x)
                    opaque += qAlpha(source.pixel(x, y)) > 128;
            QVERIFY2(opaque > 0 && opaque < source.width() * source.height(),
                     qPrintable(QStringLiteral("%1 at %2").arg(edit.ImageCollection()->Name(i)).arg(source.width())));
        }
    }

    // The general images the library carries, in the order of its list.
    const TvlrImgLst16 general;
    // The first twenty names of the general list in library order, each in four sizes; the library
    // may carry more.
    const QStringList first = {"Velora",    "Nuevo",     "Abrir",    "Importar", "Exportar", "Imprimir", "Checked",
                               "Props",     "Cancelar",  "Eliminar", "Buscar",   "BuscarSig", "PerVista", "CambPer",
                               "CrearPol",  "Utilerias", "Calc",     "Ayuda",    "Contenido", "QueEs"};
    QVERIFY(general.Count() >= first.size());
    for (int i = 0; i < first.size(); ++i) {
        QCOMPARE(general.ImageCollection()->Name(i), first.at(i));
        QCOMPARE(general.ImageCollection()->Sources(i).size(), 4);
    }
}

QTEST_MAIN(TestImageLists)
#include "tst_imagelists.moc"
