// A program built against an installed prefix: it slims nothing, it only reaches the library.
#include <trimora/com_ptr.h>
#include <trimora/exports.h>

#include <cstdio>

int main()
{
    ComPtr<IMemoryData> buffer;
    const char bytes[] = "installed";
    if (CreateMemoryData(buffer.Put(), sizeof bytes, bytes, sizeof bytes) != S_OK || buffer->GetSize() != sizeof bytes)
        return 1;
    if (GetTrimoraUtil()->GetFileType(u"/tmp/a.jpg", false) != DataTypeJpeg)
        return 2;
    std::puts("consumer ok");
    return 0;
}
