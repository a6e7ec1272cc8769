#include "MemoryPrefault.h"

#include <QTest>

#include <cerrno>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <sys/mman.h>
#include <sys/resource.h>
#include <vector>

namespace {

long minorFaults()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

bool kernelMapsAhead()
{
#ifdef MADV_POPULATE_WRITE
    const size_t size = 4096;
    void *probe = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED)
        return false;
    const bool supported = ::madvise(probe, size, MADV_POPULATE_WRITE) == 0;
    ::munmap(probe, size);
    return supported;
#else
    return false;
#endif
}

} // namespace

class TestMemoryPrefault : public QObject
{
    Q_OBJECT

private slots:
    void smallBlocksAreCutFromMappedRoom();
    void freedSmallBlocksAreNotKeptApart();
};

// What a settings tree does after the room is made: thousands of small blocks, each written. With
// the room mapped and kept in the heap they take next to no page faults; without it, one a page.
void TestMemoryPrefault::smallBlocksAreCutFromMappedRoom()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizer's allocator keeps a heap of its own");
#endif
    if (!kernelMapsAhead())
        QSKIP("this kernel cannot map pages ahead");

    constexpr size_t kRoom = 4 << 20;
    constexpr size_t kUsed = 3 << 20;
    constexpr size_t kBlock = 176;
    std::vector<std::unique_ptr<char[]>> blocks;
    blocks.reserve(kUsed / kBlock);

    ReserveHeap(kRoom);
    const long before = minorFaults();
    for (size_t used = 0; used + kBlock <= kUsed; used += kBlock) {
        blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
        std::memset(blocks.back().get(), 0x5A, kBlock);
    }
    const long faults = minorFaults() - before;

    constexpr long kPagesWritten = long(kUsed / 4096);
    QVERIFY2(faults < kPagesWritten / 16,
             qPrintable(QStringLiteral("%1 faults for %2 pages written").arg(faults).arg(kPagesWritten)));
}

// A tree's teardown frees thousands of small blocks between large ones: none of them may wait in
// fast bins, which the next large block freed would make the allocator sort all at once.
void TestMemoryPrefault::freedSmallBlocksAreNotKeptApart()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizer's allocator keeps a heap of its own");
#endif
    ReserveHeap(8 << 20);
    std::vector<std::unique_ptr<char[]>> blocks;
    blocks.reserve(2000);
    for (int i = 0; i < 2000; ++i)
        blocks.push_back(std::make_unique_for_overwrite<char[]>(40));
    blocks.clear();
    QCOMPARE(::mallinfo2().fsmblks, size_t(0));
}

QTEST_GUILESS_MAIN(TestMemoryPrefault)
#include "tst_memoryprefault.moc"
