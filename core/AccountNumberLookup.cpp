#include "AccountNumberLookup.h"

#include "ProvinceMapper.h"

#include "TextField.h"
#include "Utf8.h"

#include <strings.h>

#include <utility>

namespace {

// Whether `text` has more than `count` characters (each byte of damaged UTF-8 counting as one, as
// Unicode reads it), read no further than that.
bool longerThan(const std::string& text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t characters = 0; at < text.size() && characters < count; ++characters) fnd::Utf8::next(text, at);
    return at < text.size();
}

}  // namespace

AccountNumberLookup::AccountNumberLookup(Answered answered) : answered_(std::move(answered)) {}

bool AccountNumberLookup::edited(const std::shared_ptr<ui::TextField>& account, ui::TextField& password) {
    if (!longerThan(account->text(), kLongestUnlooked)) return false;
    password.setText({});
    if (tasks_.pending() > 0) {
        editedSince_ = true;
    } else {
        lookUp(account);
    }
    return true;
}

void AccountNumberLookup::lookUp(const std::shared_ptr<ui::TextField>& account) {
    editedSince_ = false;
    std::weak_ptr<ui::TextField> field = account;
    std::string text = account->text();
    tasks_.run([text] { return ProvinceMapper::sharedManager().MapProvice(text); },
               [this, field, text](const std::optional<fnd::Value>& province) {
                   const auto shown = field.lock();
                   if (!shown) return;
                   if (strcasecmp(text.c_str(), shown->text().c_str()) == 0) {
                       answered_(province);
                   } else if (editedSince_ && longerThan(shown->text(), kLongestUnlooked)) {
                       lookUp(shown);
                   }
               });
}
