#include "app/wx/single_instance.h"

#include <sys/un.h>

#include <wx/ipc.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "trimora/program_support.h"

namespace trimora_app {

namespace {

const wxString kTopic = "raise";
constexpr size_t kMaxRequestBytes = 1 << 20;
constexpr int kConnectAttempts = 100;
constexpr unsigned long kConnectPauseMs = 100;

void TraceRaiseRequest(size_t pathCount)
{
    const char* debug = std::getenv("TRIMORA_DEBUG");
    if (!debug || std::strcmp(debug, "1") != 0)
        return;
    std::fprintf(stderr, "raise request (%zu paths)\n", pathCount);
}

// Deleted by the toolkit when the other side disconnects.
class RaiseConnection final : public wxConnection {
public:
    explicit RaiseConnection(const SingleInstance::RaiseHandler& handler) : m_handler(handler) {}

    bool OnExecute(const wxString& topic, const void* data, size_t size, wxIPCFormat) override
    {
        if (topic != kTopic || size > kMaxRequestBytes)
            return false;
        std::vector<std::u16string> paths =
            DecodeRaiseRequest(data ? std::string_view(static_cast<const char*>(data), size) : std::string_view());
        TraceRaiseRequest(paths.size());
        m_handler(std::move(paths));
        return true;
    }

private:
    const SingleInstance::RaiseHandler& m_handler;
};

}  // namespace

class RaiseServer final : public wxServer {
public:
    explicit RaiseServer(SingleInstance::RaiseHandler handler) : m_handler(std::move(handler)) {}

    wxConnectionBase* OnAcceptConnection(const wxString& topic) override
    {
        if (topic != kTopic)
            return nullptr;
        return new RaiseConnection(m_handler);
    }

private:
    SingleInstance::RaiseHandler m_handler;
};

SingleInstance::SingleInstance(std::string folder) : m_folder(std::move(folder)) {}

SingleInstance::~SingleInstance() = default;

std::string SingleInstance::SocketPath() const
{
    std::string path = m_folder + "/PdfTrimora.socket";
    // A longer name does not fit a local socket address; the program then runs without one.
    if (path.size() >= sizeof(sockaddr_un::sun_path))
        return {};
    return path;
}

bool SingleInstance::IsFirst()
{
    if (!m_checker.Create("PdfTrimora.AppLock", wxString::FromUTF8(m_folder)))
        return true;  // no lock can be made: run rather than refuse to start
    return !m_checker.IsAnotherRunning();
}

bool SingleInstance::AskFirstToRaise(std::span<const std::u16string> paths) const
{
    const std::string socket = SocketPath();
    if (socket.empty())
        return false;
    wxLogNull quiet;  // a first instance that does not answer is not an error worth a box
    wxClient client;
    // The first instance may still be starting: it listens once its window is up.
    std::unique_ptr<wxConnectionBase> connection;
    for (int attempt = 0; attempt < kConnectAttempts && !connection; ++attempt) {
        if (attempt > 0)
            wxMilliSleep(kConnectPauseMs);
        connection.reset(client.MakeConnection("localhost", wxString::FromUTF8(socket), kTopic));
    }
    if (!connection)
        return false;
    const std::string payload = EncodeRaiseRequest(paths);
    const bool sent = connection->Execute(payload.data(), payload.size(), wxIPC_PRIVATE);
    connection->Disconnect();
    return sent;
}

bool SingleInstance::Serve(RaiseHandler handler)
{
    const std::string socket = SocketPath();
    if (socket.empty())
        return false;
    auto server = std::make_unique<RaiseServer>(std::move(handler));
    if (!server->Create(wxString::FromUTF8(socket)))
        return false;
    m_server = std::move(server);
    return true;
}

std::string EncodeRaiseRequest(std::span<const std::u16string> paths)
{
    std::string payload;
    for (const std::u16string& path : paths) {
        std::string bytes;
        if (!trimora::TextToFsBytes(path, bytes))
            continue;
        payload += bytes;
        payload += '\0';
    }
    // An empty entry ends the request, so that one without paths is not empty: the toolkit's
    // connection never delivers an empty payload.
    payload += '\0';
    return payload;
}

std::vector<std::u16string> DecodeRaiseRequest(std::string_view payload)
{
    std::vector<std::u16string> paths;
    while (!payload.empty()) {
        const size_t end = payload.find('\0');
        if (end == std::string_view::npos || end == 0)
            break;  // the end of the request, or a request cut short: the paths completed stay
        std::u16string path;
        if (payload[0] == '/' && trimora::TextFromFsBytes(payload.substr(0, end), path))
            paths.push_back(std::move(path));
        payload.remove_prefix(end + 1);
    }
    return paths;
}

}  // namespace trimora_app
