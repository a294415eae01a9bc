// The queue's side of its test seams.
#pragma once

void RunWorkerStartHook() noexcept;
bool WorkerCreationFails() noexcept;
