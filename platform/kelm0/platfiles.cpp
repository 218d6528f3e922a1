// Opening files that users name. open() on a named pipe waits for a writer, and on some devices
// for the device, so the kind is checked before the open and again on the open descriptor, and
// the open itself never waits.

#include "kelm0/platform.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int Plat_OpenRegularFileAt(int nFolder, const char* pszName, int nFlags)
{
    if (!pszName) {
        errno = ENOENT;
        return -1;
    }
    const bool bNoFollow = (nFlags & O_NOFOLLOW) != 0;
    struct stat st;
    if (fstatat(nFolder, pszName, &st, bNoFollow ? AT_SYMLINK_NOFOLLOW : 0) != 0)
        return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = ENOENT;
        return -1;
    }
    // The entry may be replaced between the two looks: the open does not wait either way.
    const int fd = openat(nFolder, pszName, nFlags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = ENOENT;
        return -1;
    }
    // F_SETFL changes only the status flags (append, non-blocking, direct, no-atime) and keeps
    // the others, so the caller's own are set back without asking for the descriptor's first.
    if ((nFlags & O_NONBLOCK) == 0)
        fcntl(fd, F_SETFL, nFlags & ~O_NONBLOCK);
    return fd;
}

int Plat_OpenRegularFile(const char* pszPath, int nFlags)
{
    return Plat_OpenRegularFileAt(AT_FDCWD, pszPath, nFlags);
}

FILE* Plat_OpenRegularFileStream(const char* pszPath, bool bUpdate)
{
    const int fd = Plat_OpenRegularFile(pszPath, bUpdate ? O_RDWR : O_RDONLY);
    if (fd < 0)
        return nullptr;
    FILE* pFile = fdopen(fd, bUpdate ? "r+b" : "rb");
    if (!pFile) {
        const int nError = errno;
        close(fd);
        errno = nError;
    }
    return pFile;
}
