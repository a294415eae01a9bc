// The outbox's partial messages: a message is written under a temporary name (platform/
// temp_names.h) and renamed once complete. Its writer holds an flock on it meanwhile, so that a
// partial message whose writer was killed is told from one still being written, also by a writer
// this process cannot see (another pid namespace): it goes at the next write, whatever its age.
#pragma once

#include <string>

namespace mailclient {

// Takes the writer's lock on the partial message open as fd; false when it cannot be had.
bool LockPartialMessage(int fd) noexcept;

// Removes, in outbox itself, the partial messages of this user whose process is gone and whose
// lock nobody holds. Links and other entries are never touched.
void RemoveDeadPartialMessages(const std::string& outbox) noexcept;

}  // namespace mailclient
