#pragma once

#include "View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ui {

class ScrollView;

// The pull-to-refresh header of a scroll view or table (the pull-to-refresh package): it sits just
// above the content. Pulled down past its height while dragging it reads "松开立即刷新"; released
// there it starts refreshing: it stays in sight (the content inset grows by its height), reads
// "正在帮你刷新中..." and runs its action, until endRefreshing().
class RefreshHeaderView : public View {
public:
    enum class State { Idle, Pulling, Refreshing };
    static constexpr double kHeight = 64;
    static constexpr const char* kPullText = "下拉可以刷新";
    static constexpr const char* kReleaseText = "松开立即刷新";
    static constexpr const char* kRefreshingText = "正在帮你刷新中...";

    // Adds a header with `action` to `scrollView` and returns it (the scroll view owns it).
    static std::shared_ptr<RefreshHeaderView> addToScrollView(ScrollView& scrollView, std::function<void()> action);

    RefreshHeaderView(Rect frame, std::function<void()> action);
    std::string className() const override { return "RefreshHeaderView"; }

    State state() const { return state_; }
    bool isRefreshing() const { return state_ == State::Refreshing; }
    // The text the header shows now.
    std::string statusText() const;
    // Whether a person sees the header: while it refreshes, or while the content is pulled down from
    // where it rests. At rest it lies above the content, under what covers the top inset (a bar).
    bool isInSight() const;
    void beginRefreshing();
    void endRefreshing();

private:
    void scrolled(ScrollView& scrollView, int event);
    // How far the content is pulled down from where it rests.
    static double pulledDistance(const ScrollView& scrollView);
    ScrollView* scrollView() const;

    std::function<void()> action_;
    State state_ = State::Idle;
};

}  // namespace ui
