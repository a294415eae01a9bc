// How many threads the image work of one file may use.
#pragma once

// 0 restores the default, the machine's cores.
void SetSlimmingThreadCount(unsigned count) noexcept;
unsigned SlimmingThreadCount() noexcept;
