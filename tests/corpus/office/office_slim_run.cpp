/*
 * Runs one Office file through a queue of its own and copies the outcome into a plain SlimRun that
 * tests can inspect. The queue gets the default settings first, then the output folder, and only
 * then the item, which is processed before any result is read. Problems on the way are recorded as
 * test failures, while the caller tells from the created flag whether an Office item was made at
 * all.
 */
#include "corpus/office/office_slim_run.h"

#include <cstdio>

#include <gtest/gtest.h>

#include "platform/utf.h"
#include "slimming/support/rule_fields.h"
#include "trimora/environment.h"
#include "trimora/exports.h"
#include "trimora/office_document.h"
#include "trimora/queue.h"

namespace officecorpus {

SlimRun SlimAsQueueItem(const std::string& path, const std::string& outputFolder)
{
    SlimRun run;
    ComPtr<ITrimoraQueue> queue;
    EXPECT_EQ(CreateTrimoraQueue(queue.Put()), S_OK);
    if (!queue)
        return run;
    EXPECT_EQ(GetTrimoraEnvironment()->CreateDefaultSettings(queue.Get(), nullptr), S_OK);
    // The defaults' output rule with the output folder: the original stays where it is.
    queue->SetFileNameChanges(
        ruletest::MakePair({}, {.path = plat::FromFsBytes(outputFolder), .extType = 1, .overwrite = true}).Get());

    ComPtr<ITrimoraItem> item;
    EXPECT_EQ(queue->CreateItemForPath(item.Put(), plat::FromFsBytes(path).c_str(), nullptr, -1), S_OK);
    ComPtr<ITrimoraOfficeDocument> document;
    // Returns with created still false when there is no item or it is not an Office document.
    if (!item || FAILED(item.As(document)))
        return run;
    run.created = true;
    item->SetStatus(StatusReady);
    EXPECT_GE(queue->Insert(item.Get(), -1, 0, nullptr), 0);
    QueueProgress progress{0, 1};
    queue->ProcessAll(&progress);

    run.status = item->GetStatus();
    run.code = item->GetResultCode();
    run.inputSize = item->GetOriginalFileSize();
    run.outputSize = item->GetOutputFileSize();
    EXPECT_TRUE(plat::ToFsBytes(item->GetOutputFileName(), run.output));
    ITrimoraQueue* pictures = document->GetInnerQueue();
    // A document without an inner queue skips the loop and leaves the list empty. Pictures that
    // ended other than Done are passed over.
    for (int32_t i = 0; pictures && i < pictures->GetCount(); ++i) {
        ITrimoraItem* picture = pictures->GetItem(i);
        std::string written;
        if (picture && picture->GetStatus() == StatusDone && plat::ToFsBytes(picture->GetOutputFileName(), written))
            run.slimmedPictures.push_back(written);
    }
    // Cleared last, once the results are held in run as values.
    queue->Clear();
    return run;
}

std::string StatusName(DWORD status)
{
    switch (status) {
    case StatusDone: return "Done";
    case StatusAlreadySlimmed: return "AlreadySlimmed";
    case StatusExcluded: return "Excluded";
    case StatusFailed: return "Failed";
    default: return "status " + std::to_string(status);
    }
}

std::string HexCode(HRESULT code)
{
    char text[16];
    // The cast prints a failure's bits as unsigned hex, such as 0x80004005; ten characters and the
    // terminator fit the buffer.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

}  // namespace officecorpus
