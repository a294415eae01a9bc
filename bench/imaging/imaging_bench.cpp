// Throughput of the imaging layer on one photo: JPEG decode (full and DCT-scaled), resample to a
// 1600-pixel box, JPEG and PNG encode. Rates are megapixels of the source photo per second.
//   imaging-bench --photo=PHOTO.ppm --jpeg=PHOTO.jpg [--resampled=OUT.ppm] [benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/imaging/photo_file.h"
#include "platform/imaging/decoded_image.h"
#include "platform/imaging/encoders.h"
#include "platform/imaging/resample.h"

namespace {

constexpr img::Size kBox{1600, 1600};
// The benchmark name "jpeg_encode/q85" spells this value out, so the two change together.
constexpr int kJpegQuality = 85;

// Filled once by main before the benchmarks run and only read by them. jpegSize comes from the
// JPEG's header, so the decoding benchmarks know the full size without decoding first.
struct Inputs {
    img::Raster photo;
    std::vector<uint8_t> jpeg;
    img::Size jpegSize;
};

// size is that of the source, not of the output, so scaled and full runs can be compared. kIsRate
// divides by the elapsed time: 200 iterations on 4000x3000 pixels are 2400 Mpix, and over 2
// seconds 1200 Mpix/s. Starting the product with a double keeps those 2.4e9 pixels from
// overflowing an int.
void CountPixels(benchmark::State& state, img::Size size)
{
    state.counters["Mpix/s"] =
        benchmark::Counter(double(state.iterations()) * size.width * size.height / 1e6, benchmark::Counter::kIsRate);
}

// Serves two benchmarks: main passes an empty minimum for the full decode and the fitted target
// for the scaled one.
void DecodeJpeg(benchmark::State& state, const Inputs& in, img::Size minimum)
{
    img::DecodeOptions options;
    options.minimumSize = minimum;
    for (auto _ : state) {
        // Made anew in each iteration, so no run starts with the raster of the one before, and its
        // destruction is timed too.
        img::DecodedImage image;
        if (img::DecodeJpeg(in.jpeg, options, image) != img::Status::Ok) {
            // The library allows leaving the loop early only after the run is marked as skipped;
            // returning also leaves the rate unset.
            state.SkipWithError("JPEG decoding failed");
            return;
        }
        // Keeps the compiler from treating the result as unused and dropping work.
        benchmark::DoNotOptimize(image.raster.Row(0));
    }
    CountPixels(state, in.jpegSize);
}

void Resample(benchmark::State& state, const Inputs& in, unsigned threads)
{
    // Worked out before the loop, so it is not part of the timing.
    const img::Size to = img::FitTarget(in.photo.GetSize(), kBox, false);
    img::ResampleOptions options;
    options.threads = threads;
    for (auto _ : state) {
        img::Raster out;
        if (img::Resample(in.photo, to, options, out) != img::Status::Ok) {
            state.SkipWithError("resampling failed");
            return;
        }
        benchmark::DoNotOptimize(out.Row(0));
    }
    CountPixels(state, in.photo.GetSize());
}

// The whole reduction of a JPEG photo: decoded at the smallest DCT scale that still covers the box,
// then resampled to it.
void DecodeScaledAndResample(benchmark::State& state, const Inputs& in, unsigned threads)
{
    const img::Size to = img::FitTarget(in.jpegSize, kBox, false);
    img::DecodeOptions decode;
    // The final size is the minimum, so that Resample does not have to enlarge what the decoder
    // returns.
    decode.minimumSize = to;
    img::ResampleOptions options;
    options.threads = threads;
    for (auto _ : state) {
        img::DecodedImage image;
        img::Raster out;
        // Resample runs only after a successful decode, since it reads the decoded raster.
        if (img::DecodeJpeg(in.jpeg, decode, image) != img::Status::Ok ||
            img::Resample(image.raster, to, options, out) != img::Status::Ok) {
            state.SkipWithError("decoding or resampling failed");
            return;
        }
        benchmark::DoNotOptimize(out.Row(0));
    }
    CountPixels(state, in.jpegSize);
}

void EncodeJpeg(benchmark::State& state, const Inputs& in)
{
    img::JpegEncodeOptions options;
    options.quality = kJpegQuality;
    // Kept outside the loop, unlike the rasters above, so later iterations can reuse its capacity.
    std::vector<uint8_t> out;
    for (auto _ : state) {
        if (img::EncodeJpeg(in.photo, options, out) != img::Status::Ok) {
            state.SkipWithError("JPEG encoding failed");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    // The size of the last iteration's output, not a sum over all of them.
    state.counters["bytes"] = double(out.size());
    CountPixels(state, in.photo.GetSize());
}

void EncodePng(benchmark::State& state, const Inputs& in)
{
    std::vector<uint8_t> out;
    for (auto _ : state) {
        if (img::EncodePng(in.photo, {}, out) != img::Status::Ok) {
            state.SkipWithError("PNG encoding failed");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = double(out.size());
    CountPixels(state, in.photo.GetSize());
}

// Takes --name=value out of argv; empty when absent.
std::string TakeOption(int& argc, char** argv, const char* name)
{
    // A match needs the whole name followed by '=', so "--photos=x" is not taken for "--photo".
    // For "--jpeg=a.jpg" the length is 6 and the value starts at index 7.
    const size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], name, length) != 0 || argv[i][length] != '=')
            continue;
        std::string value = argv[i] + length + 1;
        // Closes the gap: with argc 4 and a match at 1, entries 2 and 3 move to 1 and 2 and argc
        // becomes 3. Only the first match is taken; a repeated option stays in argv.
        for (int j = i; j + 1 < argc; ++j)
            argv[j] = argv[j + 1];
        --argc;
        return value;
    }
    return {};
}

}  // namespace

int main(int argc, char** argv)
{
    // Taken out before the library parses argv, which would otherwise report these options as
    // unrecognized and end the program with 2.
    const std::string photoPath = TakeOption(argc, argv, "--photo");
    const std::string jpegPath = TakeOption(argc, argv, "--jpeg");
    const std::string resampledPath = TakeOption(argc, argv, "--resampled");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;

    // The benchmarks registered below keep references to this object, so it has to live until they
    // have run.
    static Inputs in;
    img::JpegInfo info;
    // The order matters: the JPEG's header can be read only once its bytes are loaded. A missing
    // option and an unreadable file both end in the usage text.
    if (photoPath.empty() || jpegPath.empty() || !bench::ReadPpm(photoPath, in.photo) ||
        !bench::ReadWholeFile(jpegPath, in.jpeg) || img::ReadJpegInfo(in.jpeg, info) != img::Status::Ok) {
        std::fprintf(stderr, "usage: imaging-bench --photo=PHOTO.ppm --jpeg=PHOTO.jpg [--resampled=OUT.ppm]\n");
        return 2;
    }
    in.jpegSize = info.size;

    // The resample whose quality the script measures.
    if (!resampledPath.empty()) {
        img::Raster out;
        img::ResampleOptions options;
        options.threads = std::thread::hardware_concurrency();
        if (img::Resample(in.photo, img::FitTarget(in.photo.GetSize(), kBox, false), options, out) != img::Status::Ok ||
            !bench::WritePpm(resampledPath, out)) {
            std::fprintf(stderr, "cannot write %s\n", resampledPath.c_str());
            return 1;
        }
    }

    // hardware_concurrency may return 0 when the count is unknown; at least one thread is asked
    // for then.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const img::Size scaledTarget = img::FitTarget(in.jpegSize, kBox, false);
    // std::cref keeps the registration from copying the photo and the JPEG. Real time is measured
    // because the CPU time of the calling thread would leave out work done on other threads.
    benchmark::RegisterBenchmark("jpeg_decode/full", DecodeJpeg, std::cref(in), img::Size{})->UseRealTime();
    benchmark::RegisterBenchmark("jpeg_decode/dct_scaled", DecodeJpeg, std::cref(in), scaledTarget)->UseRealTime();
    benchmark::RegisterBenchmark("resample/threads:1", Resample, std::cref(in), 1u)->UseRealTime();
    // The thread count is part of the name, as in "resample/threads:8" on 8 cores, so results from
    // different machines stay apart.
    benchmark::RegisterBenchmark(("resample/threads:" + std::to_string(cores)).c_str(), Resample, std::cref(in), cores)
        ->UseRealTime();
    benchmark::RegisterBenchmark("jpeg_scaled_decode_and_resample/threads:1", DecodeScaledAndResample, std::cref(in),
                                 1u)
        ->UseRealTime();
    benchmark::RegisterBenchmark("jpeg_encode/q85", EncodeJpeg, std::cref(in))->UseRealTime();
    benchmark::RegisterBenchmark("png_encode", EncodePng, std::cref(in))->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
