#pragma once

// Share rewards: every share a social network reports as sent earns 10 points of type 7 on the
// points account, with the channel it went through.
class ShareRewards {
public:
    static constexpr int kPoints = 10;
    static constexpr int kShareType = 7;
    enum Channel : int { WeChatChat = 0, WeChatMoments = 1, QQFriend = 2, Weibo = 3, TencentMicroblog = 4, QQZone = 5 };

    ShareRewards() = delete;
    // Reports one share through `channel` to the points account.
    static void report(Channel channel);
};
