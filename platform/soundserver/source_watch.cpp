// The server's own change events for sources and defaults, on the
// program's connection to the server. The events only say that something
// changed; the reader asks for the new state itself. The server going away
// and coming back are changes too: the connection is made again while a
// watch waits for it, and the events follow the new one.
#include "platform/soundserver/connection.h"
#include "platform/soundserver/sound_server.h"

namespace platform::soundserver {

namespace {

class ServerSourceWatch final : public SourceWatch {
public:
    ServerSourceWatch(std::shared_ptr<Connection> connection, std::function<void()> changed)
        : connection_(std::move(connection)), changed_(std::move(changed))
    {
        Connection::Locked lock(*connection_);
        listener_ = connection_->Listen([this](bool) { changed_(); });
        subscription_ = connection_->Subscribe(
            static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER),
            [this](pa_subscription_event_type_t, uint32_t) { changed_(); });
    }

    ~ServerSourceWatch() override
    {
        Connection::Locked lock(*connection_);
        connection_->Unsubscribe(subscription_);
        connection_->Forget(listener_);
    }

private:
    std::shared_ptr<Connection> connection_;
    std::function<void()> changed_;
    int listener_ = 0;
    int subscription_ = 0;
};

}  // namespace

std::unique_ptr<SourceWatch> WatchSources(std::function<void()> changed)
{
    std::shared_ptr<Connection> connection = Connection::Get();
    if (!connection)
        return nullptr;
    return std::make_unique<ServerSourceWatch>(std::move(connection), std::move(changed));
}

}  // namespace platform::soundserver
