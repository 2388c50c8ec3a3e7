#include "PanGestureRecognizer.h"

namespace ui {

Point PanGestureRecognizer::translationInView(const View*) const { return translation_; }

void PanGestureRecognizer::setTranslation(Point translation, const View*) { translation_ = translation; }

Point PanGestureRecognizer::velocityInView(const View*) const { return velocity_; }

void PanGestureRecognizer::firePan(State state, Point locationInWindow, Point translation, Point velocity) {
    translation_ = translation;
    velocity_ = velocity;
    fire(state, locationInWindow);
}

}  // namespace ui
