#include "WirelessLink.h"

#include <linux/nl80211.h>
#include <net/if.h>
#include <netlink/genl/ctrl.h>
#include <netlink/genl/genl.h>
#include <netlink/netlink.h>

#include <cstdio>
#include <memory>

namespace net {

namespace {

struct SocketFree {
    void operator()(nl_sock* socket) const { nl_socket_free(socket); }
};
struct MessageFree {
    void operator()(nl_msg* message) const { nlmsg_free(message); }
};
struct CallbackPut {
    void operator()(nl_cb* callbacks) const { nl_cb_put(callbacks); }
};

using Socket = std::unique_ptr<nl_sock, SocketFree>;
using Message = std::unique_ptr<nl_msg, MessageFree>;
using Callbacks = std::unique_ptr<nl_cb, CallbackPut>;

// Attributes of a generic-netlink reply.
bool parseAttributes(nl_msg* message, nlattr** table) {
    auto* header = static_cast<genlmsghdr*>(nlmsg_data(nlmsg_hdr(message)));
    return nla_parse(table, NL80211_ATTR_MAX, genlmsg_attrdata(header, 0), genlmsg_attrlen(header, 0),
                     nullptr) == 0;
}

int onInterface(nl_msg* message, void* arg) {
    nlattr* table[NL80211_ATTR_MAX + 1] = {};
    if (parseAttributes(message, table) && table[NL80211_ATTR_SSID]) {
        auto* ssid = static_cast<std::optional<std::string>*>(arg);
        ssid->emplace(static_cast<const char*>(nla_data(table[NL80211_ATTR_SSID])),
                      static_cast<std::size_t>(nla_len(table[NL80211_ATTR_SSID])));
    }
    return NL_SKIP;
}

int onScanEntry(nl_msg* message, void* arg) {
    nlattr* table[NL80211_ATTR_MAX + 1] = {};
    if (!parseAttributes(message, table) || !table[NL80211_ATTR_BSS]) {
        return NL_SKIP;
    }
    nlattr* bss[NL80211_BSS_MAX + 1] = {};
    if (nla_parse_nested(bss, NL80211_BSS_MAX, table[NL80211_ATTR_BSS], nullptr) != 0 ||
        !bss[NL80211_BSS_STATUS] || !bss[NL80211_BSS_BSSID] || nla_len(bss[NL80211_BSS_BSSID]) != 6) {
        return NL_SKIP;
    }
    std::uint32_t status = nla_get_u32(bss[NL80211_BSS_STATUS]);
    if (status != NL80211_BSS_STATUS_ASSOCIATED && status != NL80211_BSS_STATUS_IBSS_JOINED) {
        return NL_SKIP;
    }
    const auto* bytes = static_cast<const unsigned char*>(nla_data(bss[NL80211_BSS_BSSID]));
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", bytes[0], bytes[1], bytes[2], bytes[3],
                  bytes[4], bytes[5]);
    *static_cast<std::string*>(arg) = text;
    return NL_SKIP;
}

int onDone(nl_msg*, void* arg) {
    *static_cast<int*>(arg) = 0;
    return NL_STOP;
}

int onError(sockaddr_nl*, nlmsgerr* error, void* arg) {
    *static_cast<int*>(arg) = error->error < 0 ? error->error : -1;
    return NL_STOP;
}

// Sends one nl80211 command about interface `index` and feeds every reply to `handler`.
// Returns 0 or a negative error.
int request(nl_sock* socket, int family, std::uint8_t command, int flags, unsigned index,
            nl_recvmsg_msg_cb_t handler, void* arg) {
    Message message(nlmsg_alloc());
    Callbacks callbacks(nl_cb_alloc(NL_CB_DEFAULT));
    if (!message || !callbacks ||
        !genlmsg_put(message.get(), NL_AUTO_PORT, NL_AUTO_SEQ, family, 0, flags, command, 0) ||
        nla_put_u32(message.get(), NL80211_ATTR_IFINDEX, index) < 0) {
        return -NLE_NOMEM;
    }
    int status = 1;
    nl_cb_set(callbacks.get(), NL_CB_VALID, NL_CB_CUSTOM, handler, arg);
    nl_cb_set(callbacks.get(), NL_CB_FINISH, NL_CB_CUSTOM, onDone, &status);
    nl_cb_set(callbacks.get(), NL_CB_ACK, NL_CB_CUSTOM, onDone, &status);
    nl_cb_err(callbacks.get(), NL_CB_CUSTOM, onError, &status);
    if (int sent = nl_send_auto(socket, message.get()); sent < 0) {
        return sent;
    }
    while (status > 0) {
        if (int received = nl_recvmsgs(socket, callbacks.get()); received < 0) {
            return received;
        }
    }
    return status;
}

}  // namespace

std::optional<NetworkInfo> WirelessLink::currentNetwork(const std::string& interfaceName) {
    unsigned index = if_nametoindex(interfaceName.c_str());
    if (index == 0) {
        return std::nullopt;
    }
    Socket socket(nl_socket_alloc());
    if (!socket || genl_connect(socket.get()) < 0) {
        return std::nullopt;
    }
    int family = genl_ctrl_resolve(socket.get(), "nl80211");
    if (family < 0) {
        return std::nullopt;
    }
    std::optional<std::string> ssid;
    if (request(socket.get(), family, NL80211_CMD_GET_INTERFACE, 0, index, onInterface, &ssid) < 0 || !ssid ||
        ssid->empty()) {
        return std::nullopt;
    }
    NetworkInfo info{*ssid, {}};
    request(socket.get(), family, NL80211_CMD_GET_SCAN, NLM_F_DUMP, index, onScanEntry, &info.bssid);
    return info;
}

}  // namespace net
