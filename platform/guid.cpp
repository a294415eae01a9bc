/*
 * Fills a GUID with 16 random bytes from the kernel, then overwrites the version and variant bits.
 */
#include "platform/guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace plat {

bool NewGuid(GUID& guid) noexcept
{
    BYTE bytes[16];
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // A failure leaves an all-zero GUID, not a partly random one.
            std::memset(&guid, 0, sizeof guid);
            return false;
        }
        got += static_cast<size_t>(n);
    }
    // For example, 0xAB becomes 0x4B.
    bytes[7] = static_cast<BYTE>((bytes[7] & 0x0F) | 0x40);  // Data3's high nibble: version 4
    bytes[8] = static_cast<BYTE>((bytes[8] & 0x3F) | 0x80);  // variant 10
    std::memcpy(&guid, bytes, sizeof guid);
    return true;
}

}  // namespace plat
