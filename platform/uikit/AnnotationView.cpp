#include "AnnotationView.h"

namespace ui {

AnnotationView::AnnotationView(std::shared_ptr<Annotation> annotation, std::string reuseIdentifier)
    : View(Rect{0, 0, 32, 39}), annotation_(std::move(annotation)), reuseIdentifier_(std::move(reuseIdentifier)) {}

void AnnotationView::setSelected(bool selected, bool) { selected_ = selected; }

void AnnotationView::prepareForReuse() { selected_ = false; }

}  // namespace ui
