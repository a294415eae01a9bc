// Seams that make the queue's threading reproducible in tests. Not for production code.
#pragma once

#include <functional>

// Runs on every new worker thread after its creation and before its first step (the
// EventWorkerRunning notification); a test blocks in it to hold the worker there. Returns the
// hook it replaces; an empty function removes it.
using WorkerStartHook = std::function<void()>;
WorkerStartHook SetWorkerStartHookForTests(WorkerStartHook hook);

// While set, Start fails to create its thread as if the system had refused it.
void SetWorkerCreationFailsForTests(bool fail);
