// The application object: one instance per user, the context and its settings, the frame, and
// an orderly end (the worker stopped, the settings saved) on close or on a termination signal.
#pragma once

#include <wx/app.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/app_context.h"
#include "app/core/app_startup.h"

namespace trimora_app {

class MainFrame;
class SingleInstance;

class Program final : public wxApp {
public:
    Program();
    ~Program() override;

    // The arguments after the program's name as the process got them, before the toolkit saw
    // any; set once, before the toolkit starts.
    static void SetGivenArguments(std::vector<std::string> arguments);

    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;

private:
    std::vector<std::u16string> ArgumentPaths() const;

    AppContext m_context;
    AppStartup m_startup{m_context};
    std::unique_ptr<SingleInstance> m_instance;
    MainFrame* m_frame = nullptr;  // owned by the toolkit
    bool m_handedOver = false;  // another instance runs: nothing to do here
    int m_handOverExitCode = 0;
};

}  // namespace trimora_app
