#include "AccountNumberLookup.h"

#include "ProvinceMapper.h"

#include "TextField.h"
#include "Unicode.h"

#include <strings.h>

#include <utility>

AccountNumberLookup::AccountNumberLookup(Answered answered) : answered_(std::move(answered)) {}

bool AccountNumberLookup::edited(const std::shared_ptr<ui::TextField>& account, ui::TextField& password) {
    std::string text = account->text();
    if (ui::Unicode::characters(text).size() <= kLongestUnlooked) return false;
    password.setText({});
    std::weak_ptr<ui::TextField> field = account;
    tasks_.run([text] { return ProvinceMapper::sharedManager().MapProvice(text); },
               [this, field, text](const std::optional<fnd::Value>& province) {
                   const auto shown = field.lock();
                   if (shown && strcasecmp(text.c_str(), shown->text().c_str()) == 0) answered_(province);
               });
    return true;
}
