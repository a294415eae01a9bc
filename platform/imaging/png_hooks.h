// The error, warning and memory hooks that the PNG decoder and encoder give libpng. Errors
// longjmp back to the step that set the jump; warnings are dropped; an allocation failure sets
// the flag that the structures' memory pointer names, so it is reported as OutOfMemory.
#pragma once

#include <png.h>

namespace img::png {

struct MemoryFlag {
    bool outOfMemory = false;
};

void OnError(png_structp png, png_const_charp message);
void OnWarning(png_structp png, png_const_charp message);
// The structures' memory pointer must be a MemoryFlag*.
png_voidp OnAllocate(png_structp png, png_alloc_size_t size);
void OnFree(png_structp png, png_voidp block);

}  // namespace img::png
