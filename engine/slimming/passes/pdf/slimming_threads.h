// How many threads the image work of one file may use, and the threads it runs on.
#pragma once

#include <functional>

// The count set here wins; 0 restores the default: TRIMORA_THREADS when it holds a count (1 to
// 64), else the processors the process may use (its affinity mask and its cgroup's CPU quota).
void SetSlimmingThreadCount(unsigned count) noexcept;
unsigned SlimmingThreadCount() noexcept;

// Hands task to the process's worker threads, which are started when first needed, grow to
// SlimmingThreadCount() and last as long as the process; so every file's work reuses them. False
// when the task was dropped (no thread could be had, or the process is exiting). Fits
// img::TaskRunner.
bool RunOnSlimmingThreads(std::function<void()>&& task) noexcept;
