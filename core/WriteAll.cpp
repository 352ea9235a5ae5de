#include "WriteAll.h"

#include <cerrno>
#include <unistd.h>

bool writeAll(int fd, QByteArrayView bytes) noexcept
{
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        left -= n;
    }
    return true;
}
