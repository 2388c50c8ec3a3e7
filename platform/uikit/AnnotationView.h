#pragma once

#include "Annotation.h"
#include "Image.h"
#include "View.h"

#include <memory>
#include <string>

namespace ui {

// The view of an annotation on a map (the phone's MKAnnotationView). A selected view with
// canShowCallout shows a callout with the annotation's title and subtitle and the two accessory views.
class AnnotationView : public View {
public:
    AnnotationView(std::shared_ptr<Annotation> annotation, std::string reuseIdentifier);
    std::string className() const override { return "AnnotationView"; }

    const std::shared_ptr<Annotation>& annotation() const { return annotation_; }
    void setAnnotation(std::shared_ptr<Annotation> annotation) { annotation_ = std::move(annotation); }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    bool canShowCallout() const { return canShowCallout_; }
    void setCanShowCallout(bool can) { canShowCallout_ = can; }
    const ViewPtr& leftCalloutAccessoryView() const { return left_; }
    void setLeftCalloutAccessoryView(ViewPtr view) { left_ = std::move(view); }
    const ViewPtr& rightCalloutAccessoryView() const { return right_; }
    void setRightCalloutAccessoryView(ViewPtr view) { right_ = std::move(view); }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isDraggable() const { return draggable_; }
    void setDraggable(bool draggable) { draggable_ = draggable; }
    const ImagePtr& image() const { return image_; }
    void setImage(ImagePtr image) { image_ = std::move(image); }
    Point centerOffset() const { return centerOffset_; }
    void setCenterOffset(Point offset) { centerOffset_ = offset; }
    Point calloutOffset() const { return calloutOffset_; }
    void setCalloutOffset(Point offset) { calloutOffset_ = offset; }
    // Whether the callout is up now.
    bool showsCallout() const { return selected_ && canShowCallout_; }

    virtual void prepareForReuse();

private:
    std::shared_ptr<Annotation> annotation_;
    std::string reuseIdentifier_;
    bool canShowCallout_ = false;
    ViewPtr left_;
    ViewPtr right_;
    bool selected_ = false;
    bool enabled_ = true;
    bool draggable_ = false;
    ImagePtr image_;
    Point centerOffset_;
    Point calloutOffset_;
};

using AnnotationViewPtr = std::shared_ptr<AnnotationView>;

}  // namespace ui
