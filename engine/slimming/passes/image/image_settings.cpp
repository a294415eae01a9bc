/*
 * Overlays the caller's record on a zeroed full-size image record and picks the settings from that
 * copy, so short and long records take one path; the JPEG default is applied only when
 * JpegQualityOf is asked.
 */
#include "engine/slimming/passes/image/image_settings.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kDefaultJpegQuality = 75;

}  // namespace

ImageSettings ReadImageSettings(const TrimoraParam& record) noexcept
{
    TrimoraParamForImage full;
    std::memset(static_cast<void*>(&full), 0, sizeof(full));
    // Capped at the struct's size, so a longer cbSize cannot overrun full.
    std::memcpy(static_cast<void*>(&full), &record, std::min<size_t>(record.cbSize, sizeof(full)));

    ImageSettings settings;
    settings.flags = full.Flags;
    settings.newDataType = full.NewDataType;
    settings.quality = full.NewQuality;
    settings.minPixels = full.TargetMinPixels;
    settings.dpi = full.NewDPI;
    settings.box = {full.NewWidth, full.NewHeight};
    return settings;
}

int JpegQualityOf(const ImageSettings& settings) noexcept
{
    if (settings.quality == 0)
        return kDefaultJpegQuality;
    return static_cast<int>(std::min<DWORD>(settings.quality, 100));
}
