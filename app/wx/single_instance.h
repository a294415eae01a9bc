// One running program per user: a lock in the settings folder, and a local socket beside it
// on which a second start asks the first to come forward and hands over the paths it was given.
#pragma once

#include <wx/defs.h>
#include <wx/snglinst.h>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace trimora_app {

class RaiseServer;

class SingleInstance {
public:
    using RaiseHandler = std::function<void(std::vector<std::u16string> paths)>;

    // folder: where the lock and the socket live (made 0700 by the caller).
    explicit SingleInstance(std::string folder);
    ~SingleInstance();

    // True when no other instance holds the lock (a lock left by a dead process is taken over).
    bool IsFirst();
    // Asks the running instance to come forward and add paths; false when it cannot be reached.
    bool AskFirstToRaise(std::span<const std::u16string> paths) const;
    // Listens for requests of later starts; handler runs on the UI thread.
    bool Serve(RaiseHandler handler);

private:
    std::string SocketPath() const;

    std::string m_folder;
    wxSingleInstanceChecker m_checker;
    std::unique_ptr<RaiseServer> m_server;
};

// The request's payload: every path as file-system bytes, each ended by NUL, then one more NUL;
// and back.
std::string EncodeRaiseRequest(std::span<const std::u16string> paths);
std::vector<std::u16string> DecodeRaiseRequest(std::string_view payload);

}  // namespace trimora_app
