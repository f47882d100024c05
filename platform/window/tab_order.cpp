/*
 * Builds the Tab order of a top-level window by a depth-first walk of its child tree, and steps
 * through that list in a circle. TabStops rebuilds the list on every call, so NextTabStop always
 * sees the current visibility, enabled state and z-order. PlaceLastInTabOrder changes that order
 * only by raising each control to the top of its siblings.
 */
#include "platform/window/tab_order.h"

#include <algorithm>

namespace platform {

namespace {

void Collect(const Window& parent, std::vector<Window*>& stops)
{
    for (Window* child : parent.GetChildren()) {
        if (!child->IsWindowVisible() || !child->IsWindowEnabled())
            continue;
        if (child->GetStyle() & WS_TABSTOP)
            stops.push_back(child);
        Collect(*child, stops);
    }
}

}  // namespace

std::vector<Window*> TabStops(Window& top)
{
    std::vector<Window*> stops;
    Collect(top, stops);
    return stops;
}

Window* NextTabStop(Window& top, Window* from, bool forward)
{
    const std::vector<Window*> stops = TabStops(top);
    if (stops.empty())
        return nullptr;
    const auto at = std::find(stops.begin(), stops.end(), from);
    if (at == stops.end())
        return forward ? stops.front() : stops.back();
    // With three stops and 'from' at index 0, going backward gives (0 + 3 - 1) % 3 = 2, the last
    // stop; adding count first keeps the unsigned index from wrapping below zero.
    const size_t index = static_cast<size_t>(at - stops.begin());
    const size_t count = stops.size();
    return stops[forward ? (index + 1) % count : (index + count - 1) % count];
}

void PlaceLastInTabOrder(std::initializer_list<Window*> controls)
{
    for (Window* control : controls)
        if (control && control->IsWindow() && !control->IsTopLevel())
            control->BringWindowToTop();
}

}  // namespace platform
