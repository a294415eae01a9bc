// The toolkit for a send whose dialog the user answers: started only then, with a small main
// window that is the host's active window and the dialog's parent.
#pragma once

#include <string>

class wxFrame;

namespace mailhost {

class WxSession {
public:
    WxSession() = default;
    WxSession(const WxSession&) = delete;
    WxSession& operator=(const WxSession&) = delete;
    // Closes the window and cleans the toolkit up.
    ~WxSession();

    // false with the reason when there is no display or the toolkit does not start.
    bool Start(int& argc, char** argv, std::string& error);
    void* ActiveWindow() const noexcept;
    // Runs what the toolkit still has pending (events, windows to destroy).
    void Settle();

private:
    bool m_started = false;
    wxFrame* m_frame = nullptr;  // owned by the toolkit once created
};

}  // namespace mailhost
