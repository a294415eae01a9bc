// A file's next change moves its inode change time. Kernels with fine-grained timestamps give
// every change after a look at the file a new one; coarse ones stamp the clock tick, which two
// changes within one tick share. A test that needs the next change to show waits here until the
// tick is past the file's last change.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace testsupport {

inline void WaitUntilAChangeShows(const std::string& path)
{
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
        struct timespec now;
        ASSERT_EQ(::clock_gettime(CLOCK_REALTIME_COARSE, &now), 0);
        if (now.tv_sec > st.st_ctim.tv_sec || (now.tv_sec == st.st_ctim.tv_sec && now.tv_nsec > st.st_ctim.tv_nsec))
            return;
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << path;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace testsupport
