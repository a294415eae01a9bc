#include "app/wx/program.h"

#include <signal.h>

#include <wx/msgdlg.h>

#include <cstdio>
#include <filesystem>

#include "app/core/command_line.h"
#include "app/core/settings_file.h"
#include "app/core/strings.h"
#include "app/wx/app_paths.h"
#include "app/wx/main_frame.h"
#include "app/wx/single_instance.h"
#include "app/wx/wx_text.h"
#include "trimora/program_support.h"

namespace trimora_app {

namespace {

// Runs in the event loop's idle time, not in the signal handler. The close itself is queued:
// a window destroyed during idle time would wait for the next idle to be deleted.
void CloseOnSignal(int)
{
    if (!wxTheApp)
        return;
    wxTheApp->CallAfter([] {
        if (wxWindow* top = wxTheApp->GetTopWindow())
            top->Close();
    });
}

std::vector<std::string>& GivenArguments()
{
    static std::vector<std::string> arguments;
    return arguments;
}

}  // namespace

Program::Program() = default;

Program::~Program() = default;

void Program::SetGivenArguments(std::vector<std::string> arguments) { GivenArguments() = std::move(arguments); }

std::vector<std::u16string> Program::ArgumentPaths() const
{
    // What the toolkit left of the arguments it saw (its own options taken out).
    std::vector<std::string> left;
    for (int i = 1; i < argc; ++i)
        left.push_back(argv[i].utf8_string());  // argv[i] is a temporary: its bytes are copied at once
    std::vector<std::u16string> paths;
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    for (const std::string& argument : PathArguments(GivenArguments(), left)) {
        if (argument.empty())
            continue;
        std::filesystem::path path(argument);
        if (path.is_relative())
            path = current / path;
        std::u16string text;
        if (trimora::TextFromFsBytes(path.lexically_normal().string(), text))
            paths.push_back(std::move(text));
    }
    return paths;
}

bool Program::OnInit()
{
    SetAppName(WxText(TextOfResource(57344)));
    SetVendorName("Norvane");

    const std::vector<std::u16string> paths = ArgumentPaths();
    EnsureSettingsFolder();
    m_instance = std::make_unique<SingleInstance>(SettingsFolder());
    if (!m_instance->IsFirst()) {
        // The running instance takes the request; a request it never got is not a success.
        m_handedOver = true;
        if (!m_instance->AskFirstToRaise(paths)) {
            const std::string_view text = TextOf("instance_unreachable");
            std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
            m_handOverExitCode = 1;
        }
        return true;
    }

    const std::string settingsPath = DefaultSettingsFilePath();
    if (FAILED(m_startup.OpenContext(settingsPath))) {
        wxMessageBox(WxText(TextOf("context_failed")), WxText(TextOf("message_caption")), wxOK | wxICON_ERROR);
        return false;
    }
    m_frame = new MainFrame(m_context, m_startup, settingsPath);
    if (FAILED(m_frame->Start())) {
        wxMessageBox(WxText(TextOf("context_failed")), WxText(TextOf("message_caption")), wxOK | wxICON_ERROR);
        m_frame->Destroy();
        return false;
    }
    SetTopWindow(m_frame);
    m_frame->Show();
    m_instance->Serve([this](std::vector<std::u16string> forwarded) {
        if (m_frame && !m_frame->IsClosing())
            m_frame->RaiseForRequest(forwarded);
    });
    m_frame->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == m_frame)
            m_frame = nullptr;
        event.Skip();
    });
    m_frame->AddRequestedPaths(paths);
    SetSignalHandler(SIGTERM, &CloseOnSignal);
    SetSignalHandler(SIGINT, &CloseOnSignal);
    return true;
}

int Program::OnRun()
{
    if (m_handedOver)
        return m_handOverExitCode;
    return wxApp::OnRun();
}

int Program::OnExit()
{
    m_instance.reset();
    m_context.Shutdown();
    return wxApp::OnExit();
}

}  // namespace trimora_app
