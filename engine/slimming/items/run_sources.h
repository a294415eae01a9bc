// The files that a folder's run lists. While its children run (one after another, on the
// thread that runs the folder), none of them may put its output on another of these files: in
// a folder holding a.png and a.jpg, a.png becoming a.jpg must not replace the other photo.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

class RunSourcesScope {
public:
    explicit RunSourcesScope(std::unordered_set<std::u16string> sources) noexcept;
    RunSourcesScope(const RunSourcesScope&) = delete;
    RunSourcesScope& operator=(const RunSourcesScope&) = delete;
    ~RunSourcesScope();

private:
    std::unordered_set<std::u16string> m_sources;
    const RunSourcesScope* m_outer;

    friend bool IsOtherRunSource(std::u16string_view path, std::u16string_view ownSource);
};

// path is a file listed by a run that encloses the current thread's work, and not ownSource.
bool IsOtherRunSource(std::u16string_view path, std::u16string_view ownSource);
