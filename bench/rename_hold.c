/* LD_PRELOAD shim for bench/fault_injection.py: the first rename onto RENAME_HOLD_TARGET (by
 * rename, renameat or renameat2, its exchange included) waits, once RENAME_HOLD_MARK is made, until
 * the campaign removes that file again (30 s at most), so that a save lands while the run's result
 * is about to take the target's name. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int g_held;

static void HoldBefore(const char* to)
{
    const char* target = getenv("RENAME_HOLD_TARGET");
    const char* mark = getenv("RENAME_HOLD_MARK");
    if (!target || !mark || !to || strcmp(target, to) != 0 || __atomic_exchange_n(&g_held, 1, __ATOMIC_SEQ_CST))
        return;
    const int fd = open(mark, O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    close(fd);
    const struct timespec step = {0, 1000000};
    for (int i = 0; i < 30000 && access(mark, F_OK) == 0; ++i)
        nanosleep(&step, NULL);
}

int rename(const char* from, const char* to)
{
    static int (*real)(const char*, const char*);
    if (!real)
        real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    HoldBefore(to);
    return real(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    static int (*real)(int, const char*, int, const char*);
    if (!real)
        real = (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
    HoldBefore(to);
    return real(fromFolder, from, toFolder, to);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    static int (*real)(int, const char*, int, const char*, unsigned int);
    if (!real)
        real = (int (*)(int, const char*, int, const char*, unsigned int))dlsym(RTLD_NEXT, "renameat2");
    HoldBefore(to);
    return real(fromFolder, from, toFolder, to, flags);
}
