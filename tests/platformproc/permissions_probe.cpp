// Runs one file-permission operation for the tests, so that it can run as another user:
//   permissions_probe restrict PATH   prints 1 when every step was allowed, 0 otherwise
//   permissions_probe readonly PATH   prints 1 when this process may not write the file
#include "FileSystem.h"
#include "SharedFilePermissions.h"

#include <QString>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 64;
    const QString path = QString::fromLocal8Bit(argv[2]);
    if (std::strcmp(argv[1], "restrict") == 0)
        std::printf("%d\n", RestrictSharedFileWrites(path) ? 1 : 0);
    else if (std::strcmp(argv[1], "readonly") == 0)
        std::printf("%d\n", FileSystem::system().isReadOnly(path) ? 1 : 0);
    else
        return 64;
    return 0;
}
