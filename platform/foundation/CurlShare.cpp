#include "CurlShare.h"

#include <curl/curl.h>

#include <array>
#include <mutex>
#include <stdexcept>

namespace fnd {

struct CurlShare::Impl {
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* userp) {
        static_cast<Impl*>(userp)->locks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* userp) {
        static_cast<Impl*>(userp)->locks[data].unlock();
    }
};

CurlShare& CurlShare::shared() {
    static CurlShare instance;
    return instance;
}

CurlShare::CurlShare() : impl_(std::make_unique<Impl>()) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    impl_->share = curl_share_init();
    if (!impl_->share) throw std::runtime_error("libcurl cannot create a share handle");
    curl_share_setopt(impl_->share, CURLSHOPT_LOCKFUNC, &Impl::lock);
    curl_share_setopt(impl_->share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
    curl_share_setopt(impl_->share, CURLSHOPT_USERDATA, impl_.get());
    curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

CurlShare::~CurlShare() {
    curl_share_cleanup(impl_->share);
}

void* CurlShare::handle() const {
    return impl_->share;
}

}  // namespace fnd
