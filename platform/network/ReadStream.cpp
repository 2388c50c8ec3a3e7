#include "ReadStream.h"

#include "TcpStreamCore.h"

namespace net {

ReadStream::ReadStream(std::shared_ptr<TcpStreamCore> core) : core_(std::move(core)) {}

ReadStream::~ReadStream() { core_->close(TcpStreamCore::Input); }

void ReadStream::setClient(unsigned events, Callback callback) {
    TcpStreamCore::Handler handler;
    if (callback) {
        handler = [this, callback = std::move(callback)](StreamEvent event) { callback(*this, event); };
    }
    core_->setClient(TcpStreamCore::Input, events, std::move(handler));
}

void ReadStream::scheduleInRunLoop(fnd::RunLoop& loop) { core_->schedule(TcpStreamCore::Input, loop); }

void ReadStream::unscheduleFromRunLoop() { core_->unschedule(TcpStreamCore::Input); }

bool ReadStream::setTlsEnabled(bool enabled) { return core_->setTls(enabled); }

bool ReadStream::tlsEnabled() const { return core_->tls(); }

bool ReadStream::open() { return core_->open(TcpStreamCore::Input); }

void ReadStream::close() { core_->close(TcpStreamCore::Input); }

StreamStatus ReadStream::status() const { return core_->status(TcpStreamCore::Input); }

StreamError ReadStream::error() const { return core_->error(); }

long ReadStream::read(std::uint8_t* buffer, std::size_t maxLength) { return core_->read(buffer, maxLength); }

bool ReadStream::hasBytesAvailable() const { return core_->hasBytesAvailable(); }

}  // namespace net
