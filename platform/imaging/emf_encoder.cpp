// EMF+ dual metafiles holding one bitmap: EMF+ records that draw the image for readers that
// know them, then the plain StretchDIBits fallback for those that do not. The drawing has the
// bitmap's physical size on a 96-dpi reference device.
#include <algorithm>
#include <cmath>
#include <new>

#include "platform/imaging/byte_writer.h"
#include "platform/imaging/dib_writer.h"
#include "platform/imaging/emf_records.h"
#include "platform/imaging/encoders.h"

namespace img {

namespace {

constexpr double kReferenceDpi = 96;
// The reference device: 960 pixels at 96 dpi are exactly 254 mm.
constexpr int32_t kDevicePixels = 960;
constexpr int32_t kDeviceMillimetres = 254;
constexpr uint32_t kHeaderSize = 108;
constexpr uint32_t kStretchDiBitsSize = 80;
constexpr uint32_t kEndOfFileSize = 20;

struct Placement {
    float width = 0;  // reference-device pixels
    float height = 0;
    int32_t deviceWidth = 1;
    int32_t deviceHeight = 1;
    int32_t frameWidth = 1;  // hundredths of a millimetre
    int32_t frameHeight = 1;
};

double UsableDpi(double dpi) noexcept { return dpi >= 1 && dpi <= 1e5 ? dpi : kReferenceDpi; }

Placement Place(const Raster& raster)
{
    const Resolution resolution = raster.GetResolution();
    const double inchesWide = raster.Width() / UsableDpi(resolution.x);
    const double inchesHigh = raster.Height() / UsableDpi(resolution.y);
    // Clamped so that a huge bitmap at a tiny resolution still has 32-bit coordinates.
    const auto toInt = [](double value) {
        return static_cast<int32_t>(std::clamp(std::lround(value), 1l, long{INT32_MAX / 2}));
    };
    Placement p;
    p.width = static_cast<float>(inchesWide * kReferenceDpi);
    p.height = static_cast<float>(inchesHigh * kReferenceDpi);
    p.deviceWidth = toInt(inchesWide * kReferenceDpi);
    p.deviceHeight = toInt(inchesHigh * kReferenceDpi);
    p.frameWidth = toInt(inchesWide * 2540);
    p.frameHeight = toInt(inchesHigh * 2540);
    return p;
}

void WriteRect(ByteWriter& w, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    w.I32(left);
    w.I32(top);
    w.I32(right);
    w.I32(bottom);
}

void WriteHeader(ByteWriter& w, const Placement& p)
{
    w.U32(emf::kHeader);
    w.U32(kHeaderSize);
    WriteRect(w, 0, 0, p.deviceWidth - 1, p.deviceHeight - 1);  // bounds, inclusive
    WriteRect(w, 0, 0, p.frameWidth - 1, p.frameHeight - 1);  // frame, inclusive
    w.U32(emf::kSignature);
    w.U32(emf::kFormatVersion);
    w.U32(0);  // total size, patched at the end
    w.U32(0);  // record count, patched at the end
    w.U16(1);  // handles: the reserved entry only
    w.U16(0);
    w.U32(0);  // no description
    w.U32(0);
    w.U32(0);  // no palette
    w.I32(kDevicePixels);
    w.I32(kDevicePixels);
    w.I32(kDeviceMillimetres);
    w.I32(kDeviceMillimetres);
    w.U32(0);  // no pixel format
    w.U32(0);
    w.U32(0);  // no OpenGL
    w.I32(kDeviceMillimetres * 1000);
    w.I32(kDeviceMillimetres * 1000);
}

void WritePlusRecordHeader(ByteWriter& w, uint16_t type, uint16_t flags, uint32_t dataSize)
{
    w.U16(type);
    w.U16(flags);
    w.U32(12 + dataSize);
    w.U32(dataSize);
}

// An EMR_COMMENT carrying EMF+ records of plusSize bytes, which the caller writes next.
void WritePlusComment(ByteWriter& w, uint32_t plusSize)
{
    w.U32(emf::kComment);
    w.U32(16 + plusSize);
    w.U32(4 + plusSize);
    w.U32(emf::kEmfPlusCommentId);
}

void WritePlusImage(ByteWriter& w, const Raster& raster, const Placement& p)
{
    const bool alpha = raster.GetLayout() == Layout::Bgra32;
    const size_t rowPixels = raster.RowPixels(0).size();
    const uint32_t stride = static_cast<uint32_t>((rowPixels + 3) & ~size_t{3});
    const uint32_t objectSize = 8 + 20 + stride * raster.Height();
    constexpr uint32_t kPageTransformData = 4;
    constexpr uint32_t kDrawImageData = 40;
    WritePlusComment(w, 12 + kPageTransformData + 12 + objectSize + 12 + kDrawImageData);

    // World units are reference-device pixels.
    WritePlusRecordHeader(w, emf::kPlusSetPageTransform, emf::kPlusUnitPixel, kPageTransformData);
    w.F32(1.0f);

    WritePlusRecordHeader(w, emf::kPlusObject, static_cast<uint16_t>(emf::kPlusObjectImage << 8), objectSize);
    w.U32(emf::kPlusGraphicsVersion);
    w.U32(emf::kPlusImageBitmap);
    w.I32(static_cast<int32_t>(raster.Width()));
    w.I32(static_cast<int32_t>(raster.Height()));
    w.I32(static_cast<int32_t>(stride));
    w.U32(alpha ? emf::kPlusPixelFormat32bppArgb : emf::kPlusPixelFormat24bppRgb);
    w.U32(emf::kPlusBitmapPixels);
    for (uint32_t y = 0; y < raster.Height(); ++y) {  // top row first
        w.Bytes(raster.RowPixels(y));
        w.Zeros(stride - rowPixels);
    }

    WritePlusRecordHeader(w, emf::kPlusDrawImage, 0, kDrawImageData);  // object 0, float rectangles
    w.U32(0);  // no image attributes
    w.U32(emf::kPlusUnitPixel);
    w.F32(0);
    w.F32(0);
    w.F32(static_cast<float>(raster.Width()));
    w.F32(static_cast<float>(raster.Height()));
    w.F32(0);
    w.F32(0);
    w.F32(p.width);
    w.F32(p.height);
}

void WriteStretchDiBits(ByteWriter& w, const Raster& raster, const DibLayout& dib, const Placement& p)
{
    w.U32(emf::kStretchDiBits);
    w.U32(static_cast<uint32_t>(kStretchDiBitsSize + dib.headerSize + dib.pixelBytes));
    WriteRect(w, 0, 0, p.deviceWidth - 1, p.deviceHeight - 1);
    w.I32(0);  // destination x, y
    w.I32(0);
    w.I32(0);  // source x, y, width, height
    w.I32(0);
    w.I32(static_cast<int32_t>(raster.Width()));
    w.I32(static_cast<int32_t>(raster.Height()));
    w.U32(kStretchDiBitsSize);  // header offset and size
    w.U32(dib.headerSize);
    w.U32(kStretchDiBitsSize + dib.headerSize);  // bits offset and size
    w.U32(static_cast<uint32_t>(dib.pixelBytes));
    w.U32(emf::kDibRgbColours);
    w.U32(emf::kSourceCopy);
    w.I32(p.deviceWidth);
    w.I32(p.deviceHeight);
    WriteDibHeader(raster, dib, w);
    WriteDibPixels(raster, dib, w);
}

}  // namespace

Status EncodeEmf(const Raster& raster, std::vector<uint8_t>& out)
{
    DibLayout dib;
    if (const Status status = PlanDib(raster, DibHeaderKind::Info, dib); status != Status::Ok)
        return status;
    // Two copies of the pixels (EMF+ and fallback) must fit the 32-bit size of the file.
    const uint64_t plusStride = (uint64_t{raster.RowPixels(0).size()} + 3) & ~uint64_t{3};
    const uint64_t estimate = 1024 + dib.pixelBytes + plusStride * raster.Height();
    if (estimate > 0xFFFFFFFFull)
        return Status::TooLarge;
    try {
        const Placement placement = Place(raster);
        std::vector<uint8_t> bytes;
        bytes.reserve(static_cast<size_t>(estimate));
        ByteWriter w(bytes);
        WriteHeader(w, placement);

        WritePlusComment(w, 28);
        WritePlusRecordHeader(w, emf::kPlusHeader, emf::kPlusDualFlag, 16);
        w.U32(emf::kPlusGraphicsVersion);
        w.U32(1);  // the reference device is a video display
        w.U32(static_cast<uint32_t>(kReferenceDpi));
        w.U32(static_cast<uint32_t>(kReferenceDpi));

        WritePlusImage(w, raster, placement);
        WriteStretchDiBits(w, raster, dib, placement);

        WritePlusComment(w, 12);
        WritePlusRecordHeader(w, emf::kPlusEndOfFile, 0, 0);

        w.U32(emf::kEndOfFile);
        w.U32(kEndOfFileSize);
        w.U32(0);  // no palette entries
        w.U32(16);  // their offset
        w.U32(kEndOfFileSize);

        constexpr uint32_t kRecordCount = 6;
        w.PatchU32(48, static_cast<uint32_t>(bytes.size()));
        w.PatchU32(52, kRecordCount);
        out = std::move(bytes);
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    }
    return Status::Ok;
}

}  // namespace img
