// Saved attachments made at test time: noisy photographs that slim well, and zip files of them,
// in a queue that carries the mail settings, as the send handler fills it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/hang_deadline.h"
#include "trimora/environment.h"
#include "trimora/program_support.h"
#include "trimora/queue.h"

namespace maildialogtest {

inline constexpr const char* kConvert = "/usr/bin/convert";
inline constexpr const char* kZip = "/usr/bin/zip";

inline std::u16string EngineText(const std::filesystem::path& path)
{
    std::u16string text;
    EXPECT_TRUE(trimora::TextFromFsBytes(path.string(), text));
    return text;
}

// Empty when ImageMagick is missing or fails.
inline std::filesystem::path MakeJpeg(const std::filesystem::path& path, int width = 640, int height = 480)
{
    const std::string command = std::string(kConvert) + " -size " + std::to_string(width) + "x" +
                                std::to_string(height) + " xc:gray +noise Random -quality 97 '" + path.string() + "'";
    if (!std::filesystem::exists(kConvert) || std::system(command.c_str()) != 0)
        return {};
    return path;
}

// The files stored under their own names; empty when zip is missing or fails.
inline std::filesystem::path MakeZip(const std::filesystem::path& path, const std::vector<std::filesystem::path>& files)
{
    std::string command = std::string(kZip) + " -q -j -0 '" + path.string() + "'";
    for (const std::filesystem::path& file : files)
        command += " '" + file.string() + "'";
    if (!std::filesystem::exists(kZip) || std::system(command.c_str()) != 0)
        return {};
    return path;
}

// A queue with the mail settings (their defaults in a fresh home).
inline ComPtr<ITrimoraQueue> MailQueue()
{
    ComPtr<ITrimoraQueue> queue;
    EXPECT_EQ(CreateTrimoraQueue(queue.Put()), S_OK);
    if (queue) {
        EXPECT_TRUE(SUCCEEDED(GetTrimoraEnvironment()->LoadMailSettings(queue.Get(), true)));
    }
    return queue;
}

// Appended as the send handler does it: the size read from the file.
inline ComPtr<ITrimoraItem> Enqueue(ITrimoraQueue& queue, const std::filesystem::path& path)
{
    ComPtr<ITrimoraItem> item;
    EXPECT_EQ(queue.CreateItemForPath(item.Put(), EngineText(path).c_str(), nullptr, -1), S_OK) << path;
    if (item)
        queue.Insert(item.Get(), -1, 0, nullptr);
    return item;
}

// The queue's reference count, without changing it.
inline ULONG ReferencesOf(ITrimoraQueue& queue)
{
    queue.AddRef();
    return queue.Release();
}

// Until the count comes back to expected: a worker that read the notify target just before it was
// cleared holds its record a moment longer, until the closed target drops it.
inline bool ReferencesSettleAt(ITrimoraQueue& queue, ULONG expected)
{
    const auto deadline = std::chrono::steady_clock::now() + testsupport::kHangDeadline;
    while (ReferencesOf(queue) != expected) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace maildialogtest
