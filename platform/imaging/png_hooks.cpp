/*
 * Turns libpng's callbacks into a longjmp, silence and plain heap calls.
 */
#include "platform/imaging/png_hooks.h"

#include <cstdlib>

namespace img::png {

void OnError(png_structp png, png_const_charp /*message*/) { png_longjmp(png, 1); }

void OnWarning(png_structp /*png*/, png_const_charp /*message*/) {}

png_voidp OnAllocate(png_structp png, png_alloc_size_t size)
{
    void* block = std::malloc(size);
    // OnError jumps with 1 whatever went wrong, so only this flag tells memory exhaustion apart.
    if (!block)
        static_cast<MemoryFlag*>(png_get_mem_ptr(png))->outOfMemory = true;
    return block;
}

void OnFree(png_structp /*png*/, png_voidp block) { std::free(block); }

}  // namespace img::png
