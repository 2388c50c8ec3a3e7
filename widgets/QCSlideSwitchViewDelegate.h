#pragma once

#include "PanGestureRecognizer.h"
#include "ViewController.h"

#include <memory>

class QCSlideSwitchView;

// Supplies the tabs of a slide tab strip and hears which tab became current.
class QCSlideSwitchViewDelegate {
public:
    virtual ~QCSlideSwitchViewDelegate() = default;
    // The number of tabs.
    virtual int numberOfTab(QCSlideSwitchView& view) = 0;
    // The controller of tab `number`: its view becomes the page, its title the tab's name.
    virtual std::shared_ptr<ui::ViewController> slideSwitchViewViewOfTab(QCSlideSwitchView& view, int number) = 0;
    // Declared for pans at the strip's edges; the strip does not send them.
    virtual void slideSwitchViewPanLeftEdge(QCSlideSwitchView& view, ui::PanGestureRecognizer& pan) {
        (void)view, (void)pan;
    }
    virtual void slideSwitchViewPanRightEdge(QCSlideSwitchView& view, ui::PanGestureRecognizer& pan) {
        (void)view, (void)pan;
    }
    // Tab `number` became current.
    virtual void slideSwitchViewDidselectTab(QCSlideSwitchView& view, int number) { (void)view, (void)number; }
};
