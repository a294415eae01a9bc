// The add-in's tests run in a private folder: home, settings, data and temporary folder all
// lie in it, the trace lines are kept, and a send goes through a connected add-in object.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corpus/support/tool_run.h"

#include "mailaddin/connect.h"
#include "mailaddin/mail_folder.h"
#include "mailaddin/module_entry.h"
#include "mailaddin/scripted_test_runner.h"
#include "mailclient/mail.h"
#include "mailclient/mail_application.h"
#include "mailclient/mime_message.h"
#include "platform/debug_output.h"
#include "platform/temp_names.h"
#include "platform/utf.h"
#include "support/saved_env.h"
#include "support/temp_folder.h"

namespace mailtest {

struct SendOutcome {
    bool cancelled = false;
    RunnerLog log;
};

class AddinTest : public testsupport::TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        for (const char* folder : {"home", "config", "data", "tmp"})
            ASSERT_EQ(::mkdir(P(folder).c_str(), 0700), 0);
        ::setenv("HOME", P("home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", P("config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", P("data").c_str(), 1);
        ::setenv("TMPDIR", P("tmp").c_str(), 1);
        m_previousSink = plat::SetDebugSink([this](std::string_view line) {
            const std::lock_guard lock(m_traceLock);
            m_traces.emplace_back(line);
        });
    }
    void TearDown() override
    {
        plat::SetDebugSink(m_previousSink);
        TempFolderTest::TearDown();
    }

    std::vector<std::string> Traces()
    {
        const std::lock_guard lock(m_traceLock);
        return m_traces;
    }

    // What the temporary folder holds (mail folders are made there).
    std::vector<std::string> TempEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(P("tmp")))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // The mail folders in the temporary folder (the client keeps its own store there too).
    std::vector<std::string> MailFolders() const
    {
        std::vector<std::string> names = TempEntries();
        std::erase_if(names,
                      [](const std::string& name) { return !trimora_mail::IsMailFolderName(plat::FromFsBytes(name)); });
        return names;
    }

    // What the temporary folder holds besides the mail's own store and its lock.
    std::vector<std::string> TempEntriesBesides(const mailclient::Mail& mail) const
    {
        std::vector<std::string> names = TempEntries();
        std::erase(names, std::filesystem::path(mail.StoreFolder()).filename().string());
        std::erase(names, std::filesystem::path(plat::TempFolderLockPath(mail.StoreFolder())).filename().string());
        return names;
    }

    // The mail written into the outbox as the client sends it (path) and read back by Python's
    // email package (python): one line per attachment of the Python expression `part` of the
    // attachment `part`. The caller skips without python3.
    struct WrittenMail {
        std::string path;
        corpus::ToolRun python;
    };
    WrittenMail WrittenAndReadByPython(const mailclient::Mail& mail, const std::string& part) const
    {
        const mailclient::MimeOutcome written = mailclient::WriteMimeMessage(mailclient::MimeMailOf(mail), W("outbox"));
        EXPECT_TRUE(written.ok) << written.error;
        const std::string reader =
            "import email, email.policy, sys\n"
            "with open(sys.argv[1], 'rb') as stream:\n"
            "    message = email.message_from_binary_file(stream, policy=email.policy.default)\n"
            "for part in message.iter_attachments():\n"
            "    print(" +
            part + ")\n";
        return {
            .path = written.path,
            .python = corpus::RunTool({TRIMORA_PYTHON3_PATH, "-c", reader, written.path}, std::chrono::seconds(60))};
    }

    // Attaches bytes under a file name, shown under displayName (or the file name when empty).
    void AttachTo(mailclient::Mail& mail, const std::u16string& fileName, const std::string& bytes,
                  const std::u16string& displayName = {})
    {
        const std::string source = P("home/attachment-source");
        testsupport::WriteBytes(source, bytes);
        ASSERT_EQ(mail.AttachFile(plat::FromFsBytes(source), fileName, displayName.empty() ? fileName : displayName),
                  S_OK);
    }

    static ComPtr<IExtensibility> NewAddin(trimora_mail::RunnerFactory runners)
    {
        ComPtr<IExtensibility> addin;
        EXPECT_EQ(trimora_mail::CreateConnect(std::move(runners), IID_IExtensibility, addin.PutVoid()), S_OK);
        return addin;
    }

    // The mail sent by the client through a connected add-in whose dialog answers as scripted.
    SendOutcome Send(mailclient::Mail& mail, RunnerScript script = {})
    {
        SendOutcome outcome;
        const ComPtr<mailclient::MailApplication> application = mailclient::MailApplication::Create();
        int window = 0;  // its address stands for the host's window
        application->SetActiveWindow(&window);
        const ComPtr<IExtensibility> addin = NewAddin(ScriptedRunners(script, outcome.log));
        EXPECT_EQ(addin->OnConnection(application->Unknown(), ConnectMode::Startup, application->Unknown()), S_OK);
        const mailclient::SendResult sent = application->Send(mail);
        outcome.cancelled = sent.cancelled;
        EXPECT_EQ(sent.event.sinks, 1);
        EXPECT_EQ(sent.event.failures, 0);
        EXPECT_EQ(sent.event.exceptions, 0);
        EXPECT_EQ(outcome.log.input.parentWindow, outcome.log.runs ? static_cast<void*>(&window) : nullptr);
        EXPECT_EQ(addin->OnDisconnection(DisconnectMode::HostShutdown), S_OK);
        return outcome;
    }

private:
    plat::DebugSink m_previousSink;
    std::mutex m_traceLock;
    std::vector<std::string> m_traces;
};

}  // namespace mailtest
