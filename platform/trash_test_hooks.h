// Test hooks of the trash: the look-up of a path's mount, which tests replace to stand in for a
// second file system. Production code never sets it.
#pragma once

#include <functional>
#include <string>

namespace plat {

// The top folder of the mount holding an absolute path (both in file-system bytes).
using MountPointLookup = std::function<std::string(const std::string& path)>;

// Replaces the look-up; an empty function restores the real one.
void SetMountPointLookupForTests(MountPointLookup lookup);
// The look-up tests set; empty when none is.
MountPointLookup MountPointLookupForTests();

}  // namespace plat
