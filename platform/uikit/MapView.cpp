#include "MapView.h"

#include "Control.h"
#include "MapViewDelegate.h"
#include "PinAnnotationView.h"

#include <algorithm>

namespace ui {

namespace {

// The map's first view before anything sets a region: a wide area.
constexpr CoordinateRegion kInitialRegion{{35.0, 105.0}, {50.0, 60.0}};

}  // namespace

MapView::MapView() : MapView(Rect{}) {}

MapView::MapView(Rect frame) : View(frame), region_(kInitialRegion), userLocation_(std::make_shared<UserLocation>()) {
    setClipsToBounds(true);
}

MapView::~MapView() = default;

void MapView::setRegion(const CoordinateRegion& region, bool animated) {
    auto keep = weak_from_this().lock();
    if (delegate_) {
        delegate_->mapViewRegionWillChangeAnimated(*this, animated);
    }
    region_ = region;
    refreshAnnotationViews();
    if (delegate_) {
        delegate_->mapViewRegionDidChangeAnimated(*this, animated);
    }
}

void MapView::setCenterCoordinate(Coordinate center, bool animated) { setRegion({center, region_.span}, animated); }

MapRect MapView::visibleMapRect() const { return MapGeometry::mapRectForRegion(region_); }

void MapView::setVisibleMapRect(const MapRect& rect, bool animated) {
    setRegion(MapGeometry::regionForMapRect(rect), animated);
}

Coordinate MapView::convertPointToCoordinate(Point point, const View* view) const {
    Point local = convertPointFromView(point, view);
    MapRect rect = visibleMapRect();
    Size size = bounds().size;
    double fx = size.width > 0 ? local.x / size.width : 0;
    double fy = size.height > 0 ? local.y / size.height : 0;
    return MapGeometry::coordinateForMapPoint({rect.origin.x + fx * rect.size.width, rect.origin.y + fy * rect.size.height});
}

Point MapView::convertCoordinateToPoint(Coordinate coordinate, const View* view) const {
    return convertPointToView(localPoint(visibleMapRect(), coordinate), view);
}

Point MapView::localPoint(const MapRect& visible, Coordinate coordinate) const {
    MapPoint p = MapGeometry::mapPointForCoordinate(coordinate);
    Size size = bounds().size;
    return {visible.size.width > 0 ? (p.x - visible.origin.x) / visible.size.width * size.width : 0,
            visible.size.height > 0 ? (p.y - visible.origin.y) / visible.size.height * size.height : 0};
}

void MapView::setShowsUserLocation(bool shows) {
    if (shows == showsUserLocation_) {
        return;
    }
    showsUserLocation_ = shows;
    userLocation_->setUpdating(shows);
    if (shows) {
        annotations_.push_back(userLocation_);
        placed_.insert(userLocation_.get());
    } else {
        removeAnnotation(*userLocation_);
        userLocation_->setLocation(std::nullopt);
    }
    refreshAnnotationViews();
}

bool MapView::isUserLocationVisible() const {
    return showsUserLocation_ && userLocation_->location() &&
           visibleMapRect().contains(MapGeometry::mapPointForCoordinate(userLocation_->coordinate()));
}

void MapView::updateUserLocation(Coordinate coordinate, double timestamp) {
    if (!showsUserLocation_) {
        return;
    }
    auto keep = weak_from_this().lock();
    UserLocation::Fix fix;
    fix.coordinate = coordinate;
    fix.timestamp = timestamp;
    userLocation_->setLocation(fix);
    refreshAnnotationViews();
    if (delegate_) {
        delegate_->mapViewDidUpdateUserLocation(*this, *userLocation_);
    }
}

void MapView::failToLocateUser(const std::string& error) {
    if (!showsUserLocation_) {
        return;
    }
    auto keep = weak_from_this().lock();
    userLocation_->setLocation(std::nullopt);
    refreshAnnotationViews();
    if (delegate_) {
        delegate_->mapViewDidFailToLocateUserWithError(*this, error);
    }
}

void MapView::addAnnotation(std::shared_ptr<Annotation> annotation) {
    addAnnotations({std::move(annotation)});
}

void MapView::addAnnotations(const std::vector<std::shared_ptr<Annotation>>& annotations) {
    for (const auto& annotation : annotations) {
        if (annotation && placed_.insert(annotation.get()).second) {
            annotations_.push_back(annotation);
        }
    }
    refreshAnnotationViews();
}

void MapView::forgetAnnotation(const Annotation& annotation) {
    auto view = views_.find(&annotation);
    if (view != views_.end()) {
        view->second->removeFromSuperview();
        views_.erase(view);
    }
    if (selected_.get() == &annotation) {
        selected_.reset();
    }
}

void MapView::removeAnnotation(const Annotation& annotation) {
    if (placed_.erase(&annotation) == 0) {
        return;
    }
    forgetAnnotation(annotation);
    std::erase_if(annotations_, [&](const std::shared_ptr<Annotation>& a) { return a.get() == &annotation; });
}

void MapView::removeAnnotations(const std::vector<std::shared_ptr<Annotation>>& annotations) {
    // From the last: the views of annotations placed together lie in the order placed.
    for (auto annotation = annotations.rbegin(); annotation != annotations.rend(); ++annotation) {
        if (*annotation && placed_.erase(annotation->get()) != 0) {
            forgetAnnotation(**annotation);
        }
    }
    std::erase_if(annotations_, [&](const std::shared_ptr<Annotation>& a) { return placed_.count(a.get()) == 0; });
}

std::vector<std::shared_ptr<Annotation>> MapView::annotationsInMapRect(const MapRect& rect) const {
    std::vector<std::shared_ptr<Annotation>> result;
    for (const auto& annotation : annotations_) {
        if (annotation == userLocation_ && !userLocation_->location()) {
            continue;
        }
        if (rect.contains(MapGeometry::mapPointForCoordinate(annotation->coordinate()))) {
            result.push_back(annotation);
        }
    }
    return result;
}

AnnotationView* MapView::viewForAnnotation(const Annotation& annotation) const {
    auto it = views_.find(&annotation);
    return it == views_.end() ? nullptr : it->second.get();
}

std::shared_ptr<AnnotationView> MapView::dequeueReusableAnnotationViewWithIdentifier(const std::string& identifier) {
    auto it = reusePool_.find(identifier);
    if (it == reusePool_.end() || it->second.empty()) {
        return nullptr;
    }
    auto view = it->second.back();
    it->second.pop_back();
    view->prepareForReuse();
    return view;
}

std::shared_ptr<Annotation> MapView::findShared(const Annotation& annotation) const {
    if (placed_.count(&annotation) == 0) {
        return nullptr;
    }
    for (const auto& a : annotations_) {
        if (a.get() == &annotation) {
            return a;
        }
    }
    return nullptr;
}

std::vector<std::shared_ptr<Annotation>> MapView::selectedAnnotations() const {
    if (selected_) {
        return {selected_};
    }
    return {};
}

void MapView::selectAnnotation(const std::shared_ptr<Annotation>& annotation, bool animated) {
    if (!annotation || annotation == selected_) {
        return;
    }
    auto keep = weak_from_this().lock();
    if (selected_) {
        deselectAnnotation(*selected_, animated);
    }
    selected_ = annotation;
    if (AnnotationView* view = viewForAnnotation(*annotation)) {
        view->setSelected(true, animated);
        if (delegate_) {
            delegate_->mapViewDidSelectAnnotationView(*this, *view);
        }
    }
}

void MapView::deselectAnnotation(const Annotation& annotation, bool animated) {
    if (selected_.get() != &annotation) {
        return;
    }
    selected_.reset();
    if (AnnotationView* view = viewForAnnotation(annotation)) {
        view->setSelected(false, animated);
        if (delegate_) {
            delegate_->mapViewDidDeselectAnnotationView(*this, *view);
        }
    }
}

bool MapView::tapAnnotation(const Annotation& annotation) {
    AnnotationView* view = viewForAnnotation(annotation);
    if (view == nullptr || !view->isEnabled()) {
        return false;
    }
    selectAnnotation(findShared(annotation), true);
    return true;
}

bool MapView::tapCalloutAccessory(const Annotation& annotation, bool right) {
    AnnotationView* view = viewForAnnotation(annotation);
    if (view == nullptr || !view->showsCallout()) {
        return false;
    }
    const ViewPtr& accessory = right ? view->rightCalloutAccessoryView() : view->leftCalloutAccessoryView();
    auto control = std::dynamic_pointer_cast<Control>(accessory);
    if (!control || !control->isEnabled()) {
        return false;
    }
    auto keep = weak_from_this().lock();
    auto keepView = std::static_pointer_cast<AnnotationView>(view->shared());
    control->performTap();
    if (delegate_) {
        delegate_->mapViewAnnotationViewCalloutAccessoryControlTapped(*this, *keepView, *control);
    }
    return true;
}

void MapView::layoutSubviews() { refreshAnnotationViews(); }

void MapView::refreshAnnotationViews() {
    MapRect visible = visibleMapRect();
    std::vector<AnnotationView*> added;
    for (const auto& annotation : std::vector<std::shared_ptr<Annotation>>(annotations_)) {
        bool located = annotation != userLocation_ || userLocation_->location().has_value();
        bool inside = located && visible.contains(MapGeometry::mapPointForCoordinate(annotation->coordinate()));
        auto existing = views_.find(annotation.get());
        if (!inside) {
            if (existing != views_.end()) {
                auto view = existing->second;
                views_.erase(existing);
                view->removeFromSuperview();
                if (!view->reuseIdentifier().empty()) {
                    reusePool_[view->reuseIdentifier()].push_back(view);
                }
            }
            continue;
        }
        std::shared_ptr<AnnotationView> view;
        if (existing != views_.end()) {
            view = existing->second;
        } else {
            view = delegate_ ? delegate_->mapViewViewForAnnotation(*this, annotation) : nullptr;
            if (!view) {
                view = annotation == userLocation_ ? std::make_shared<AnnotationView>(annotation, "")
                                                   : std::make_shared<PinAnnotationView>(annotation, "");
            }
            view->setAnnotation(annotation);
            views_[annotation.get()] = view;
            addSubview(view);
            if (annotation == selected_) {
                view->setSelected(true, false);
            }
            added.push_back(view.get());
        }
        Point at = localPoint(visible, annotation->coordinate());
        Rect f = view->frame();
        view->setFrame({at.x - f.width() / 2 + view->centerOffset().x, at.y - f.height() / 2 + view->centerOffset().y,
                        f.width(), f.height()});
    }
    if (!added.empty() && delegate_) {
        delegate_->mapViewDidAddAnnotationViews(*this, added);
    }
}

}  // namespace ui
