#include "WriteStream.h"

#include "TcpStreamCore.h"

namespace net {

WriteStream::WriteStream(std::shared_ptr<TcpStreamCore> core) : core_(std::move(core)) {}

WriteStream::~WriteStream() { core_->close(TcpStreamCore::Output); }

void WriteStream::setClient(unsigned events, Callback callback) {
    TcpStreamCore::Handler handler;
    if (callback) {
        handler = [this, callback = std::move(callback)](StreamEvent event) { callback(*this, event); };
    }
    core_->setClient(TcpStreamCore::Output, events, std::move(handler));
}

void WriteStream::scheduleInRunLoop(fnd::RunLoop& loop) { core_->schedule(TcpStreamCore::Output, loop); }

void WriteStream::unscheduleFromRunLoop() { core_->unschedule(TcpStreamCore::Output); }

bool WriteStream::setTlsEnabled(bool enabled) { return core_->setTls(enabled); }

bool WriteStream::tlsEnabled() const { return core_->tls(); }

bool WriteStream::open() { return core_->open(TcpStreamCore::Output); }

void WriteStream::close() { core_->close(TcpStreamCore::Output); }

StreamStatus WriteStream::status() const { return core_->status(TcpStreamCore::Output); }

StreamError WriteStream::error() const { return core_->error(); }

long WriteStream::write(const std::uint8_t* data, std::size_t length) { return core_->write(data, length); }

bool WriteStream::canAcceptBytes() const { return core_->canAcceptBytes(); }

}  // namespace net
