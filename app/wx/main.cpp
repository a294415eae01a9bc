// The desktop program PdfTrimora.
#include <wx/app.h>

#include <cstdio>
#include <vector>

#include "app/core/command_line.h"
#include "app/core/program_options.h"
#include "app/wx/program.h"

wxIMPLEMENT_APP_NO_MAIN(trimora_app::Program);

int main(int argc, char** argv)
{
    // What the toolkit's own main does: a release build shows no assert dialogs and logs no
    // debug messages.
    wxDISABLE_DEBUG_SUPPORT();
    // The toolkit would drop a name that is not UTF-8; it sees only the others, and the program
    // takes its paths from the bytes as given.
    std::vector<std::string> given;
    std::vector<char*> forToolkit{argc > 0 ? argv[0] : nullptr};
    for (int i = 1; i < argc; ++i) {
        given.emplace_back(argv[i]);
        if (trimora_app::IsToolkitText(given.back()))
            forToolkit.push_back(argv[i]);
    }
    if (const auto option = trimora_app::FindProgramOption(given)) {
        const std::string text = trimora_app::ProgramOptionText(*option);
        return std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
    }
    trimora_app::Program::SetGivenArguments(std::move(given));
    int toolkitCount = static_cast<int>(forToolkit.size());
    forToolkit.push_back(nullptr);
    return wxEntry(toolkitCount, forToolkit.data());
}
