// The landscape photograph. Each pixel is coloured by the region it falls in (sky, far ridge,
// near ridge, lake, meadow); the ridges are one-dimensional fractal noise computed per column.
#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "tools/make_examples/noise.h"
#include "tools/make_examples/paint.h"
#include "tools/make_examples/scenes.h"

namespace examples {

namespace {

struct Horizon {
    double farRidge;  // as fractions of the height, from the top
    double nearRidge;
};

constexpr double kLakeTop = 0.58;
constexpr double kLakeBottom = 0.66;

Rgb Sky(double u, double v, uint64_t seed, double aspect) noexcept
{
    const Rgb zenith{38, 86, 168};
    const Rgb horizon{222, 204, 178};
    Rgb color = Mix(zenith, horizon, std::pow(std::clamp(v / 0.5, 0.0, 1.0), 1.6));
    // Warm glow around the sun, low on the right.
    const double glow = std::exp(-(std::pow((u - 0.72) * aspect, 2) + std::pow(v - 0.33, 2)) * 18.0);
    color = Mix(color, Rgb{255, 226, 160}, glow * 0.8);
    // Clouds: fractal noise squeezed vertically, shaded darker at their base.
    const double n = FractalNoise(u * 5.0 * aspect, v * 14.0, 6, 0.55, seed + 11);
    const double cover = std::clamp((n - 0.52) * 4.0, 0.0, 1.0) * std::clamp((0.5 - v) * 4.0, 0.0, 1.0);
    const Rgb cloud = Mix(Rgb{250, 248, 244}, Rgb{150, 150, 164}, std::clamp((n - 0.52) * 2.5, 0.0, 1.0));
    return Mix(color, cloud, cover);
}

Rgb FarRidge(double u, double v, uint64_t seed, double aspect) noexcept
{
    const double n = FractalNoise(u * 9.0 * aspect, v * 9.0, 5, 0.5, seed + 21);
    const Rgb rock = Mix(Rgb{92, 104, 132}, Rgb{140, 146, 168}, n);
    // Haze lightens the ridge towards its foot.
    return Mix(rock, Rgb{200, 196, 190}, std::clamp((v - 0.3) * 2.2, 0.0, 0.6));
}

Rgb NearRidge(double u, double v, uint64_t seed, double aspect) noexcept
{
    const double n = FractalNoise(u * 22.0 * aspect, v * 22.0, 5, 0.55, seed + 31);
    const Rgb forest = Mix(Rgb{28, 64, 34}, Rgb{74, 102, 46}, n);
    return Mix(forest, Rgb{120, 92, 60}, std::clamp((n - 0.62) * 3.0, 0.0, 1.0));
}

Rgb Meadow(double u, double v, uint64_t seed, double aspect) noexcept
{
    const double depth = (v - kLakeBottom) / (1.0 - kLakeBottom);  // 0 far, 1 near
    const double scale = 18.0 + 60.0 * depth;
    const double n = FractalNoise(u * scale * aspect, v * scale * 2.0, 5, 0.6, seed + 41);
    Rgb color = Mix(Rgb{96, 132, 48}, Rgb{178, 170, 72}, n);
    color = Mix(color, Rgb{54, 86, 30}, std::clamp((0.45 - n) * 3.0, 0.0, 1.0));
    // Flowers where a second, finer noise peaks: red near the path, violet elsewhere.
    const double f = ValueNoise(u * 900.0 * aspect, v * 900.0, seed + 51);
    if (f > 0.82) {
        const Rgb petal = u < 0.5 ? Rgb{206, 40, 48} : Rgb{150, 70, 190};
        color = Mix(color, petal, std::clamp((f - 0.82) * 12.0, 0.0, 1.0));
    }
    // A sandy path curving to the front.
    const double pathCentre = 0.42 + 0.1 * std::sin(depth * 3.0);
    const double pathHalf = 0.01 + 0.07 * depth;
    const double onPath = std::clamp((pathHalf - std::abs(u - pathCentre)) / (pathHalf * 0.3), 0.0, 1.0);
    return Mix(color, Mix(Rgb{196, 170, 128}, Rgb{150, 122, 90}, n), onPath);
}

}  // namespace

img::Status DrawPhoto(uint32_t width, uint32_t height, uint64_t seed, img::Raster& out)
{
    if (const img::Status status = img::Raster::Allocate({width, height}, img::Layout::Bgr24, out);
        status != img::Status::Ok)
        return status;
    const double aspect = double(width) / height;

    std::vector<Horizon> horizon(width);
    for (uint32_t x = 0; x < width; ++x) {
        const double u = double(x) / width;
        horizon[x].farRidge = 0.30 + 0.16 * FractalNoise(u * 4.0, 0.5, 6, 0.5, seed + 1);
        horizon[x].nearRidge = 0.46 + 0.10 * FractalNoise(u * 7.0, 3.5, 6, 0.5, seed + 2);
    }

    auto drawRows = [&](uint32_t first, uint32_t last) {
        for (uint32_t y = first; y < last; ++y) {
            const double v = double(y) / height;
            for (uint32_t x = 0; x < width; ++x) {
                const double u = double(x) / width;
                Rgb color;
                if (v < horizon[x].farRidge) {
                    color = Sky(u, v, seed, aspect);
                } else if (v < horizon[x].nearRidge) {
                    color = FarRidge(u, v, seed, aspect);
                } else if (v < kLakeTop) {
                    color = NearRidge(u, v, seed, aspect);
                } else if (v < kLakeBottom) {
                    // The sky mirrored, darkened, with ripples.
                    const double ripple =
                        0.004 * std::sin(v * 900.0 + 6.0 * ValueNoise(u * 40.0, v * 400.0, seed + 61));
                    color = Mix(Sky(u, std::max(0.0, 2 * kLakeTop - v - 0.2 + ripple), seed, aspect), Rgb{30, 60, 80},
                                0.35);
                } else {
                    color = Meadow(u, v, seed, aspect);
                }
                // Vignetting and grain (mostly luminance, a little colour).
                const double dx = u - 0.5;
                const double dy = v - 0.5;
                const double vignette = 1.0 - 0.35 * (dx * dx + dy * dy) * 2.0;
                const double grain = (LatticeValue(x, y, seed + 71) + LatticeValue(x, y, seed + 72) - 1.0) * 9.0;
                const double tint = (LatticeValue(x, y, seed + 73) - 0.5) * 3.0;
                PutPixel(
                    out, static_cast<int>(x), static_cast<int>(y),
                    {color.r * vignette + grain + tint, color.g * vignette + grain, color.b * vignette + grain - tint});
            }
        }
    };
    // Rows in bands on several threads; each pixel depends only on its position, so the bytes
    // are the same for any number of threads.
    const uint32_t threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<std::jthread> workers;
    for (uint32_t band = 0; band < threads; ++band)
        workers.emplace_back(drawRows, height * band / threads, height * (band + 1) / threads);
    workers.clear();
    return img::Status::Ok;
}

}  // namespace examples
