#include "CookieStore.h"

#include <curl/curl.h>

#include <array>
#include <mutex>
#include <stdexcept>

namespace fnd {

struct CookieStore::Impl {
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* userp) {
        static_cast<Impl*>(userp)->locks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* userp) {
        static_cast<Impl*>(userp)->locks[data].unlock();
    }
};

CookieStore& CookieStore::shared() {
    static CookieStore instance;
    return instance;
}

CookieStore::CookieStore() : impl_(std::make_unique<Impl>()) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    impl_->share = curl_share_init();
    if (!impl_->share) throw std::runtime_error("libcurl cannot create a share handle");
    curl_share_setopt(impl_->share, CURLSHOPT_LOCKFUNC, &Impl::lock);
    curl_share_setopt(impl_->share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
    curl_share_setopt(impl_->share, CURLSHOPT_USERDATA, impl_.get());
    curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

CookieStore::~CookieStore() {
    curl_share_cleanup(impl_->share);
}

void CookieStore::removeAll() {
    CURL* easy = curl_easy_init();
    if (!easy) throw std::runtime_error("libcurl cannot create a handle");
    curl_easy_setopt(easy, CURLOPT_SHARE, impl_->share);
    curl_easy_setopt(easy, CURLOPT_COOKIELIST, "ALL");
    curl_easy_cleanup(easy);
}

void* CookieStore::shareHandle() const {
    return impl_->share;
}

}  // namespace fnd
