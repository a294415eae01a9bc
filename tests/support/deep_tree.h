// Folder trees deeper than any path reaches, made one level at a time through descriptors, and
// a descriptor limit lowered for a test's span.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

namespace testsupport {

// root/name/name/... levels deep, a small file beside each folder; never more than two
// descriptors open. With modified (seconds since the epoch), every folder below root and every
// file is given that modification time.
inline void MakeDeepChain(const std::string& root, const std::string& name, int levels, time_t modified = 0)
{
    const struct timespec times[2] = {{modified, 0}, {modified, 0}};
    int current = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(current, 0) << root;
    for (int level = 0; level < levels; ++level) {
        ASSERT_EQ(::mkdirat(current, name.c_str(), 0700), 0) << level;
        const int file = ::openat(current, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(file, 0) << level;
        ASSERT_EQ(::write(file, "x", 1), 1);
        if (modified != 0) {
            ASSERT_EQ(::futimens(file, times), 0);
        }
        ::close(file);
        if (modified != 0 && level > 0) {
            ASSERT_EQ(::futimens(current, times), 0);
        }
        const int next = ::openat(current, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(current);
        ASSERT_GE(next, 0) << level;
        current = next;
    }
    if (modified != 0) {
        ASSERT_EQ(::futimens(current, times), 0);
    }
    ::close(current);
}

// The soft limit on open descriptors lowered so that only room more can be opened, while this
// lives (those open above the limit stay open).
class LowDescriptorLimit {
public:
    explicit LowDescriptorLimit(int room)
    {
        EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &m_saved), 0);
        int fd = 0;
        for (int unused = 0; unused < room; ++fd) {
            if (::fcntl(fd, F_GETFD) == -1)
                ++unused;
        }
        struct rlimit lowered = m_saved;
        lowered.rlim_cur = static_cast<rlim_t>(fd);
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    }
    LowDescriptorLimit(const LowDescriptorLimit&) = delete;
    LowDescriptorLimit& operator=(const LowDescriptorLimit&) = delete;
    ~LowDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }

private:
    struct rlimit m_saved {};
};

}  // namespace testsupport
